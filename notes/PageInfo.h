#pragma once
// One record per note on screen; record i of the note list belongs to tab i.
#include "core/line_break.h"

#include <QPointer>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QWidget;
class ReminderTimer;
namespace textnote {
struct PendingWrite;
}

struct PageInfo {
    bool IsText = false;
    QString FileName;                  // text note's file; web note's local path or URL
    QPointer<ReminderTimer> Reminder;  // newest reminder of the note; owned by Sheet
    QString Name;                      // the note's name: its tab's caption and its section's
    QWidget* Sheet = nullptr;          // the tab's page, owned by Pages; made when first shown
    QPlainTextEdit* Memo = nullptr;    // text notes, owned by Sheet; made when the tab first shows
    QString pendingText;               // the file's text until the memo is made
    bool unread = false;               // the file is read when the memo is made
    QString protectReason;             // why a write-protected memo stays empty
    QWidget* Browser = nullptr;        // web notes, owned by Sheet; made when the tab is first shown
    bool addressTold = false;          // web notes: why the address cannot be shown was said

    // Text notes: how the file is written back.
    qv::LineBreak lineBreak = qv::LineBreak::LF;
    // The memo shows something that must never be written to the file: the file could
    // not be read, or its bytes are not clean UTF-8 text.
    bool writeProtected = false;
    // What the file was when it was last read or written by us (size, mtime, and the
    // file itself and its change time, which no program can set back), to notice
    // another program's change.
    qint64 diskSize = -1;
    qint64 diskMtimeNs = -1;
    quint64 diskDevice = 0;
    quint64 diskInode = 0;
    qint64 diskCtimeNs = -1;
    // The file changed on disk while the memo held edits, and the user chose to keep
    // both: the memo stays unsaved (its tab marked) until the user types in it again,
    // when the next save asks once more.
    bool conflict = false;
    // A failed save was already reported; the next failure of the same kind stays quiet.
    bool saveFailureShown = false;
    // An autosave being written on another thread (see NoteWrite.h); waited for on deletion.
    std::shared_ptr<textnote::PendingWrite> writing;
    quint64 edits = 0;  // changes of the memo's text, counted
};

// The note's name is its tab's caption and its section's name.
QString noteName(const PageInfo* entry);
void setNoteName(PageInfo* entry, const QString& name);
