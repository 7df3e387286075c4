// The note book's notes for the find.
#include "notes/FindSource.h"

#include "notes/NoteBook.h"

#include <QPlainTextEdit>

namespace {

// The note's index by its name, -1 when there is none; no record is made.
int byName(const NoteBook& book, const QString& name) {
    // Names are compared exactly, in list order, so if two notes share a name the first one wins.
    for (int i = 0; i < book.NoteList.size(); ++i)
        if (book.NoteList.nameAt(i) == name) return i;
    return -1;
}

}  // namespace

std::vector<FindEntry> NoteBookFindSource::findEntries() const {
    std::vector<FindEntry> out;
    out.reserve(size_t(book_.NoteList.size()));
    // The walk goes by list index, which gives the strip order that FindSource promises.
    book_.forEachNote([&](const NoteBook::NoteRef& n) {
        FindEntry f;
        f.name = n.name;
        f.isText = n.isText;
        (n.isText ? f.file : f.address) = n.file;
        out.push_back(std::move(f));
    });
    return out;
}

bool NoteBookFindSource::shownText(const QString& name, QString* text) const {
    const int i = byName(book_, name);
    const PageInfo* e = i >= 0 ? book_.NoteList.made(i) : nullptr;  // a note never made has no memo
    // On false, *text is left untouched, so the caller must check the result first.
    if (!e || !e->IsText || !e->Memo) return false;
    *text = e->kept.whole();
    return true;
}

void NoteBookFindSource::connectTo(FindIndex& index) {
    // Each call connects again, so a second call would deliver every change twice.
    QObject::connect(&book_, &NoteBook::notesChanged, &index, &FindIndex::notesChanged);
    QObject::connect(&book_, &NoteBook::noteTextChanged, &index, &FindIndex::textEdited);
    QObject::connect(&book_, &NoteBook::foldersChanged, &index, &FindIndex::filesChanged);
}

QWidget* NoteBookFindSource::bringToFront(const QString& name) {
    const int i = byName(book_, name);
    if (i < 0) return nullptr;
    // Unlike made() above, at() creates the record when the note has none yet.
    PageInfo* e = book_.NoteList.at(i);
    book_.showInFront(e);
    // Must follow showInFront: a web view is made only for the tab in front, and is put off while
    // a mouse button is held or keys are still coming, so Browser can be null here.
    book_.makeNoteView(e);
    return e->IsText ? static_cast<QWidget*>(e->Memo) : e->Browser;
}
