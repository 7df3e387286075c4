#pragma once
// A text note's file and its memo: read whole, written back whole and atomically,
// with the file's own line breaks, and only when the memo was edited.
#include "notes/PageInfo.h"

#include <QString>

class QPlainTextEdit;

namespace textnote {

constexpr std::size_t kMaxNoteBytes = 64u * 1024u * 1024u;

// Fills the memo from the file. On failure the memo stays empty and read-only, says why
// and is never written back; the UserError thrown names the file and the reason.
void load(PageInfo& entry, const QString& path);

// Puts what load() read into a memo made after it.
void fillMemo(PageInfo& entry);

// A read that failed: the memo (if any) read-only and saying why; the message to show.
QString readFailure(PageInfo& entry, const QString& path, const qv::ReadResult& r);
// A file whose bytes are not clean UTF-8 text: shown read-only, never written; the message.
QString protectUnclean(PageInfo& entry, const QString& path);
// A memo just filled from pieces (the file's text, '\n' line breaks): they become the
// kept copy of its text, which its edits keep in step from now on.
void keepFilledText(PageInfo& entry, std::vector<QString> pieces);

// The memo's text as the file should hold it ('\n' line breaks).
QString memoText(const QPlainTextEdit* memo);
// The same from the document's raw text (which any thread may do).
QString fileText(QString rawText);

// Remembers the file as read or written by us.
void recordDiskState(PageInfo& entry, const qv::FileState& state);

// Edited since it was last read or written.
bool isEdited(const PageInfo& entry);

enum class DiskState { Same, Changed, Gone };
// Whether another program changed the file's text since we last read or wrote it (a
// change of its mode, owner or links alone is not one).
DiskState diskState(PageInfo& entry);
// The file's state now, for remembering the moment a question was answered.
qv::FileState currentDiskState(const PageInfo& entry);

// Keeps the memo's copy of its text in step with its document's changes.
void keepText(PageInfo& entry);

}  // namespace textnote
