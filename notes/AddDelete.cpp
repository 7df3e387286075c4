// Adding a note through the new-note dialog, and deleting the note in front.
#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/new_note.h"
#include "notes/NoteWrite.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "notes/Unit3.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <sys/stat.h>

namespace {

bool pathExists(const QString& path) {
    struct stat st {};
    return ::stat(toLocalPath(path).c_str(), &st) == 0;
}

// An empty file for a new text note.
void createEmptyFile(const QString& path) {
    const qv::WriteResult w = qv::writeFileAtomic(toLocalPath(path), std::string_view());
    if (!w.ok) throw UserError(QStringLiteral("無法建立檔案「%1」：%2").arg(path, readFailedReason(w.error)));
}

}  // namespace

void TForm1::Button3Click() {
    TForm3* dialog = form3();
    if (!dialog) return;

    // Faint while the dialog is up; collapsed or open, the window stays as it is.
    dimmed_ = true;
    dock.alphaBlendValue = qv::dock::kDimmedOpacity;
    applyOpacity();

    modal::exec(*dialog, this, /*keepPlace=*/true);  // it centres itself
    if (dialog->isVisible()) dialog->hide();  // the program is ending under it

    // Back as the window is now: a collapsed tab translucent again, the strip opaque
    // (a reminder or a second start may have opened it meanwhile).
    dimmed_ = false;
    dock.alphaBlendValue = qv::dock::kCollapsedOpacity;
    applyOpacity();

    // Nothing to add, or the dialog was ended by a close of the program.
    if (closedCleanly_) return;
    if (PendingName.isEmpty() || PendingPath.isEmpty()) {
        // The typing goes on in the note in front, not into "新增", where a space would
        // open the dialog again.
        const int front = Pages->currentIndex();
        if (front >= 0 && front < NoteList.size() && NoteList[front]->Memo)
            NoteList[front]->Memo->setFocus(Qt::OtherFocusReason);
        return;
    }

    const QString name = PendingName;
    const bool recordedAsText = qv::ComponentValue(PendingIsText, dialog->OpenedAsText);
    const qv::NewNoteKind kind = qv::ClassifyNewNote(PendingIsText, recordedAsText);
    // Where the next start will look for it.
    const QString path = noteFilePath(PendingPath, kind != qv::NewNoteKind::WebPage);

    CurrentEntry = addNoteTab(name, path, kind != qv::NewNoteKind::WebPage);
    bool existed = false;
    try {
        switch (kind) {
        case qv::NewNoteKind::NewTextFile:
            // A file already at that path is read, never written over.
            if (pathExists(path))
                existed = true;
            else
                createEmptyFile(path);
            [[fallthrough]];
        case qv::NewNoteKind::ExistingTextFile:
            try {
                textnote::load(*CurrentEntry, path);
            } catch (const UserError& e) {
                // Read, but not text we may write back: the note stays, read-only, as
                // it will come back at the next start.
                if (CurrentEntry->diskSize < 0) throw;
                prompts().showError(this, e.message());
            }
            break;
        case qv::NewNoteKind::WebPage:
            break;  // the view is made when its tab first shows
        }
    } catch (const UserError& e) {
        // Nothing half-made: no tab without a record, no section without a note.
        removeNoteTab(CurrentEntry);
        CurrentEntry = nullptr;
        QString message = e.message() + QStringLiteral("\n沒有新增筆記「%1」。").arg(name);
        try {
            registry::eraseNote(registryPath(), name);
        } catch (const UserError& erase) {
            message += '\n' + erase.message();
        }
        prompts().showError(this, message);
        return;
    }

    // Its page makes the view as it shows (the first tab of an empty strip was current
    // before its file was read: it shows, and is filled, now).
    Pages->setCurrentIndex(NoteList.indexOf(CurrentEntry));
    // Typing goes on in the new note, not into the button that opened the dialog.
    PageInfo* const added = CurrentEntry;
    CurrentEntry = nullptr;
    if (existed)
        prompts().showMessage(this, QStringLiteral("檔案「%1」已存在，這則筆記顯示它原有的內容，檔案不會被覆寫。").arg(path));
    if (NoteList.contains(added) && added->Memo) added->Memo->setFocus(Qt::OtherFocusReason);
}

void TForm1::Button4Click() {
    if (NoteList.isEmpty()) return;
    const int pressedIndex = Pages->currentIndex();
    if (pressedIndex < 0 || pressedIndex >= NoteList.size()) return;
    // A reminder may bring another tab to the front while the question is up: the note
    // removed is the one in front when "刪除" was pressed.
    PageInfo* const entry = NoteList.at(pressedIndex);

    if (!prompts().askOkCancel(this, QStringLiteral("您確定要刪除此筆note?"), QStringLiteral("刪除note"))) return;
    if (closedCleanly_ || !NoteList.contains(entry)) return;  // the program closed meanwhile
    CurrentEntry = entry;
    const QString name = noteName(entry);

    // The text first: if it cannot be written, the note stays whole for another try. An
    // autosave still being written ends first (a failed one leaves the memo edited).
    textnote::finishWrite(*entry);
    if (textnote::isEdited(*entry)) {
        if (entry->conflict) {
            // Another program changed the file and the user kept both: writing now
            // would throw that change away, not writing loses the note's edits.
            if (!prompts().askOkCancel(
                    this,
                    QStringLiteral("檔案「%1」已被其他程式修改，筆記「%2」中尚未存檔的修改會遺失，檔案保持原樣。\n\n仍要刪除嗎？")
                        .arg(entry->FileName, name),
                    QStringLiteral("刪除note"))) {
                CurrentEntry = nullptr;
                return;
            }
        } else {
            try {
                // Asks first, as the autosave does, when another program changed the file;
                // keeping both keeps the note too.
                if (saveNote(entry) == SaveOutcome::Kept) {
                    CurrentEntry = nullptr;
                    return;
                }
            } catch (const UserError& e) {
                prompts().showError(this, e.message() + QStringLiteral("\n筆記「%1」沒有刪除。").arg(name));
                CurrentEntry = nullptr;
                return;
            }
        }
    }
    try {
        registry::eraseNote(registryPath(), name);
    } catch (const UserError& e) {
        prompts().showError(this, e.message() + QStringLiteral("\n筆記「%1」沒有刪除。").arg(name));
        CurrentEntry = nullptr;
        return;
    }

    removeNoteTab(entry);
    CurrentEntry = nullptr;
    forgetReminders(name);  // and they are no longer kept
}
