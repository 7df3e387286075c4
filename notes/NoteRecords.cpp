// The notes' records, made when first needed.
#include "notes/NoteRecords.h"

#include "core/text_note.h"

#include <QSet>

#include <algorithm>

namespace {

// True when QString::toLower changes no letter of the name but its ASCII ones: every
// character outside ASCII is one without case (CJK, kana, Hangul and the like, whose
// UTF-8 lead bytes are E3-E9 and EB-EE). Most names are such.
bool foldsAsAscii(std::string_view name) {
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80 || c < 0xC0) continue;  // ASCII, or a continuation byte
        if ((c >= 0xE3 && c <= 0xE9) || (c >= 0xEB && c <= 0xEE)) continue;
        return false;
    }
    return true;
}

QByteArray asciiLowered(std::string_view s) {
    QByteArray out(s.data(), qsizetype(s.size()));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

std::vector<std::uint32_t> listedNotes(const qv::NoteTable& table, int* unclean) {
    std::vector<std::uint32_t> rows;
    rows.reserve(table.size());
    // Names whose lower case is not merely their ASCII letters lowered, by that lower case.
    QSet<QByteArray> folded;
    std::vector<QByteArray> keyOf;  // by row, for the names above; made at the first
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::string_view name = table.name(r);
        const std::string_view file = table.file(r);
        if (!table.hasFile(r) || file.empty()) continue;  // bound to nothing: no note
        if (!qv::isCleanUtf8(name) || !qv::isCleanUtf8(file)) {
            if (unclean) ++*unclean;
            continue;
        }
        rows.push_back(std::uint32_t(r));
        if (!foldsAsAscii(name)) {
            if (keyOf.empty()) keyOf.resize(table.size());
            keyOf[r] = QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().toUtf8();
            folded.insert(keyOf[r]);
        }
    }
    if (folded.isEmpty()) return rows;  // the table's names are all told apart already
    // Only a name whose lower case is one of those can meet another: the first of each stays.
    QSet<QByteArray> seen;
    std::vector<std::uint32_t> kept;
    kept.reserve(rows.size());
    for (const std::uint32_t r : rows) {
        const QByteArray key = keyOf[r].isNull() ? asciiLowered(table.name(r)) : keyOf[r];
        if (folded.contains(key)) {
            if (seen.contains(key)) continue;
            seen.insert(key);
        }
        kept.push_back(r);
    }
    return kept;
}

void NoteRecords::setMaker(Maker make, Resolver resolve) {
    make_ = std::move(make);
    resolve_ = std::move(resolve);
}

void NoteRecords::assign(std::shared_ptr<const qv::NoteTable> table, std::vector<std::uint32_t> rows) {
    deleteAll();
    table_ = std::move(table);
    rows_ = std::move(rows);
    made_.assign(rows_.size(), nullptr);
}

PageInfo* NoteRecords::at(int i) const {
    PageInfo*& e = made_[size_t(i)];
    if (!e) {
        const std::uint32_t row = rows_[size_t(i)];
        const std::string_view file = table_->file(row);
        e = make_(nameAt(i), QString::fromUtf8(file.data(), qsizetype(file.size())), table_->component(row));
        ++madeCount_;
    }
    return e;
}

std::vector<PageInfo*> NoteRecords::madeRecords() const {
    std::vector<PageInfo*> out;
    out.reserve(size_t(madeCount_));
    for (PageInfo* e : made_)
        if (e) out.push_back(e);
    return out;
}

QList<PageInfo*> NoteRecords::all() const {
    QList<PageInfo*> out;
    out.reserve(size());
    for (int i = 0; i < size(); ++i) out.append(at(i));
    return out;
}

QString NoteRecords::nameAt(int i) const {
    if (const PageInfo* e = made_[size_t(i)]) return noteName(e);
    const std::string_view name = table_->name(rows_[size_t(i)]);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string_view NoteRecords::nameBytesAt(int i, std::string& scratch) const {
    if (const PageInfo* e = made_[size_t(i)]) {
        scratch = noteName(e).toStdString();
        return scratch;
    }
    return table_->name(rows_[size_t(i)]);
}

QString NoteRecords::fileAt(int i) const {
    if (const PageInfo* e = made_[size_t(i)]) return e->FileName;
    return resolve_(recordedAt(i), isTextAt(i));
}

QString NoteRecords::recordedAt(int i) const {
    if (const PageInfo* e = made_[size_t(i)]) return e->recorded;
    const std::string_view file = table_->file(rows_[size_t(i)]);
    return QString::fromUtf8(file.data(), qsizetype(file.size()));
}

bool NoteRecords::isTextAt(int i) const {
    if (const PageInfo* e = made_[size_t(i)]) return e->IsText;
    return table_->component(rows_[size_t(i)]);
}

int NoteRecords::indexOf(const PageInfo* e) const {
    if (!e) return -1;
    const auto it = std::find(made_.begin(), made_.end(), e);
    return it == made_.end() ? -1 : int(it - made_.begin());
}

void NoteRecords::append(PageInfo* e) {
    rows_.push_back(kNoRow);
    made_.push_back(e);
    ++madeCount_;
}

void NoteRecords::removeAt(int i) {
    if (made_[size_t(i)]) --madeCount_;
    rows_.erase(rows_.begin() + i);
    made_.erase(made_.begin() + i);
}

PageInfo* NoteRecords::takeAt(int i) {
    PageInfo* e = at(i);
    removeAt(i);
    return e;
}

void NoteRecords::deleteAll() {
    for (PageInfo* e : made_) delete e;
    made_.clear();
    rows_.clear();
    madeCount_ = 0;
    table_.reset();
}
