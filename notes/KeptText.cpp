// The kept copy of a memo's text, in pieces that edits update in place.
#include "notes/KeptText.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace textnote {

namespace {

constexpr qsizetype kPiece = 64 * 1024;  // characters

}  // namespace

QString asFileText(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // A line break typed with Shift+Enter is a line break of the file like any other;
        // a lone CR is one in the memo too.
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xfdd0 || u == 0xfdd1 || u == u'\r')
            c = u'\n';
    }
    return text;
}

void KeptText::reset(const QString& text) {
    pieces_.clear();
    const QString t = asFileText(text);
    for (qsizetype at = 0; at < t.size(); at += kPiece) pieces_.push_back(t.mid(at, kPiece));
    if (pieces_.empty()) pieces_.emplace_back();
    size_ = t.size();
}

void KeptText::rebuild(const QTextDocument* doc) { reset(doc->toRawText()); }

void KeptText::adopt(std::vector<QString> pieces) {
    pieces_ = std::move(pieces);
    size_ = 0;
    for (const QString& p : pieces_) size_ += p.size();
    if (pieces_.empty()) pieces_.emplace_back();
}

QString KeptText::whole() const {
    QString out;
    out.reserve(size_);
    for (const QString& p : pieces_) out += p;
    return out;
}

void KeptText::change(const QTextDocument* doc, int position, int removed, int added) {
    // The document ends with a separator of its own that the text does not hold; some
    // changes count it. What the change says must add up to the new length.
    const qsizetype now = qsizetype(doc->characterCount()) - 1;
    if (position < 0 || position > size_) {
        rebuild(doc);
        return;
    }
    const qsizetype gone = std::min<qsizetype>(removed, size_ - position);
    const qsizetype came = now - size_ + gone;
    if (came < 0 || came > added || position + came > now) {
        rebuild(doc);
        return;
    }
    QString text;
    if (came > 0) {
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(position);
        c.setPosition(int(position + came), QTextCursor::KeepAnchor);
        text = c.selectedText();
        if (text.size() != came) {
            rebuild(doc);
            return;
        }
    }
    replace(position, gone, asFileText(std::move(text)));
}

void KeptText::replace(qsizetype position, qsizetype removed, const QString& added) {
    // The piece where the change starts (its end counts as in it).
    std::size_t i = 0;
    qsizetype start = 0;
    while (i + 1 < pieces_.size() && position > start + pieces_[i].size()) {
        start += pieces_[i].size();
        ++i;
    }
    const qsizetype at = position - start;
    qsizetype left = removed;
    const qsizetype here = std::min(left, pieces_[i].size() - at);
    if (here > 0) pieces_[i].remove(at, here);
    left -= here;
    std::size_t j = i + 1;
    while (left > 0 && j < pieces_.size()) {
        const qsizetype n = std::min(left, pieces_[j].size());
        pieces_[j].remove(0, n);
        left -= n;
        if (pieces_[j].isEmpty())
            pieces_.erase(pieces_.begin() + std::ptrdiff_t(j));
        else
            ++j;
    }
    if (!added.isEmpty()) pieces_[i].insert(at, added);
    size_ += added.size() - (removed - left);
    if (pieces_[i].size() > 2 * kPiece) {
        // A big paste: cut into pieces again.
        const QString big = pieces_[i];
        std::vector<QString> cut;
        for (qsizetype k = 0; k < big.size(); k += kPiece) cut.push_back(big.mid(k, kPiece));
        pieces_.erase(pieces_.begin() + std::ptrdiff_t(i));
        pieces_.insert(pieces_.begin() + std::ptrdiff_t(i), cut.begin(), cut.end());
    } else if (pieces_[i].isEmpty() && pieces_.size() > 1) {
        pieces_.erase(pieces_.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace textnote
