// The note book's notes for the find.
#include "notes/FindSource.h"

#include "notes/NoteBook.h"

#include <QPlainTextEdit>

namespace {

PageInfo* byName(const NoteBook& book, const QString& name) {
    for (PageInfo* e : book.NoteList)
        if (noteName(e) == name) return e;
    return nullptr;
}

}  // namespace

std::vector<FindEntry> NoteBookFindSource::findEntries() const {
    std::vector<FindEntry> out;
    out.reserve(size_t(book_.NoteList.size()));
    for (const PageInfo* e : book_.NoteList) {
        FindEntry f;
        f.name = noteName(e);
        f.isText = e->IsText;
        (e->IsText ? f.file : f.address) = e->FileName;
        out.push_back(std::move(f));
    }
    return out;
}

bool NoteBookFindSource::shownText(const QString& name, QString* text) const {
    const PageInfo* e = byName(book_, name);
    if (!e || !e->IsText || !e->Memo) return false;
    *text = e->kept.whole();
    return true;
}

void NoteBookFindSource::connectTo(FindIndex& index) {
    QObject::connect(&book_, &NoteBook::notesChanged, &index, &FindIndex::notesChanged);
    QObject::connect(&book_, &NoteBook::noteTextChanged, &index, &FindIndex::textEdited);
    QObject::connect(&book_, &NoteBook::foldersChanged, &index, &FindIndex::filesChanged);
}

QWidget* NoteBookFindSource::bringToFront(const QString& name) {
    PageInfo* e = byName(book_, name);
    if (!e) return nullptr;
    book_.showInFront(e);
    book_.makeNoteView(e);
    return e->IsText ? static_cast<QWidget*>(e->Memo) : e->Browser;
}
