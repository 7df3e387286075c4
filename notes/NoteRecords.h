#pragma once
// The notes, record i for tab i. A note read from the notes list at the start stays its
// line in the list's table until something needs its record (its tab is shown or scrolled
// to, a reminder, the find or a change names it): the record is made then, once. What
// looks at every note reads the table (nameAt, fileAt, isTextAt) and makes nothing; what
// looks at unsaved edits, writes or views walks the records made (an unmade note has none).
#include "core/note_table.h"
#include "notes/PageInfo.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The table's rows that are notes, in order: a file named, name and file clean UTF-8 text
// (the others counted in unclean), and of names that differ only in letter case as
// QString::toLower sees it (beyond the ASCII case the table already folds), the first.
std::vector<std::uint32_t> listedNotes(const qv::NoteTable& table, int* unclean);

class NoteRecords {
public:
    // A listed note's record: its name, its file as the list names it, its kind.
    using Maker = std::function<PageInfo*(const QString& name, const QString& recorded, bool isText)>;
    // A file as the list names it, as a path (see NoteBook::noteFilePath).
    using Resolver = std::function<QString(const QString& recorded, bool isText)>;

    NoteRecords() = default;
    NoteRecords(const NoteRecords&) = delete;
    NoteRecords& operator=(const NoteRecords&) = delete;
    ~NoteRecords() { deleteAll(); }

    void setMaker(Maker make, Resolver resolve);
    // The listed notes: rows[k] is the table's row of note k. What was there is freed.
    void assign(std::shared_ptr<const qv::NoteTable> table, std::vector<std::uint32_t> rows);

    int size() const { return int(made_.size()); }
    int count() const { return size(); }
    bool isEmpty() const { return made_.empty(); }
    // Record i, made now if it was not.
    PageInfo* at(int i) const;
    PageInfo* operator[](int i) const { return at(i); }
    PageInfo* value(int i) const { return i >= 0 && i < size() ? at(i) : nullptr; }
    // Record i if it was made; null otherwise.
    PageInfo* made(int i) const { return made_[size_t(i)]; }
    int madeCount() const { return madeCount_; }
    // The records made, in tab order.
    std::vector<PageInfo*> madeRecords() const;
    // Every record, made now where needed (for a few notes only).
    QList<PageInfo*> all() const;

    // Note i as the list names it, without making its record.
    QString nameAt(int i) const;
    // The name's UTF-8 bytes: the table's own, or the record's in scratch.
    std::string_view nameBytesAt(int i, std::string& scratch) const;
    QString fileAt(int i) const;      // as a path
    QString recordedAt(int i) const;  // as the list spells it
    bool isTextAt(int i) const;

    int indexOf(const PageInfo* e) const;
    bool contains(const PageInfo* e) const { return e && indexOf(e) >= 0; }
    void append(PageInfo* e);
    // Takes record i out of the list (not freed); takeAt makes it first.
    void removeAt(int i);
    PageInfo* takeAt(int i);
    // Frees every record made and empties the list.
    void deleteAll();

    class const_iterator {
    public:
        const_iterator(const NoteRecords* r, int i) : r_(r), i_(i) {}
        PageInfo* operator*() const { return r_->at(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const NoteRecords* r_;
        int i_;
    };
    // Every record in order, each made as it is reached.
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    static constexpr std::uint32_t kNoRow = ~std::uint32_t(0);
    std::shared_ptr<const qv::NoteTable> table_;
    std::vector<std::uint32_t> rows_;      // by note: its table row, kNoRow when added here
    mutable std::vector<PageInfo*> made_;  // by note: its record, null until made
    mutable int madeCount_ = 0;
    Maker make_;
    Resolver resolve_;
};
