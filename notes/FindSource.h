#pragma once
// The note book as the find sees it: its notes as (name, file, kind, address), the memo
// texts, the changes it tells of, and bringing a found note to the front.
#include "notes/FindIndex.h"

class NoteBook;
class QPlainTextEdit;
class QWidget;

class NoteBookFindSource : public FindSource {
public:
    explicit NoteBookFindSource(NoteBook& book) : book_(book) {}
    std::vector<FindEntry> findEntries() const override;
    bool shownText(const QString& name, QString* text) const override;
    // The note book's changes passed on to the index.
    void connectTo(FindIndex& index);
    // The named note's tab to the front; its view (a text note's memo, filled, or a web
    // note's page), null when there is no such note or the view could not be made.
    QWidget* bringToFront(const QString& name);

private:
    NoteBook& book_;
};
