#pragma once
// One record per note on screen; record i of the note list belongs to tab i.
#include "core/file_io.h"
#include "core/line_break.h"
#include "notes/KeptText.h"

#include <QDeadlineTimer>

#include <QPointer>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QWidget;
class ReminderTimer;
namespace textnote {
class NoteFill;
}

struct PageInfo {
    bool IsText = false;
    QString FileName;                  // text note's file; web note's local path or URL
    QString recorded;                  // FileName as the notes list spells it
    QPointer<ReminderTimer> Reminder;  // newest reminder of the note; owned by Sheet
    QString Name;                      // the note's name: its tab's caption and its section's
    QWidget* Sheet = nullptr;          // the tab's page, owned by Pages; made when first shown
    QPlainTextEdit* Memo = nullptr;    // text notes, owned by Sheet; made when the tab first shows
    QString pendingText;               // the file's text until the memo is made
    bool unread = false;               // the file is read when the memo is made
    // A big file being put into the memo a slice at a time (see NoteFill.h): until it is
    // done the memo is read-only and the note counts as unedited.
    std::shared_ptr<textnote::NoteFill> fill;
    QString protectReason;             // why a write-protected memo stays empty
    QWidget* Browser = nullptr;        // web notes, owned by Sheet; made when the tab is first shown
    bool addressTold = false;          // web notes: why the address cannot be shown was said

    // Text notes: how the file is written back.
    qv::LineBreak lineBreak = qv::LineBreak::LF;
    // The memo shows something that must never be written to the file: the file could
    // not be read, or its bytes are not clean UTF-8 text.
    bool writeProtected = false;
    // What the file was when it was last read or written by us (the file itself, its
    // size, times and a hash of its bytes), to notice another program's change. Taken from
    // what was read and from the descriptor written, never from the path later.
    qv::FileState disk;
    // The file changed on disk while the memo held edits, and the user chose "not now":
    // the memo stays unsaved (its tab marked) and is not asked about again while the file
    // stays as it was then (conflictSeen); the exit and "刪除" keep both.
    bool conflict = false;
    qv::FileState conflictSeen;
    // A failed save was already reported; the next failure of the same kind stays quiet.
    bool saveFailureShown = false;
    // After a failed save the note is tried again at its next edit, or once the back-off
    // has passed; never in a loop.
    quint64 failedAtEdits = ~quint64(0);
    QDeadlineTimer retryAfter;
    int failures = 0;
    // The autosave's job for this note in the writer (see NoteWrite.h), by its number; 0: none.
    std::uint64_t writingJob = 0;
    // The memo's text, kept up to date by each edit: the autosave takes it at once.
    textnote::KeptText kept;
    quint64 edits = 0;  // changes of the memo's text, counted
};

// The note's name is its tab's caption and its section's name.
QString noteName(const PageInfo* entry);
void setNoteName(PageInfo* entry, const QString& name);
