// Adding the note the new-note dialog chose, and deleting a note.
#include "notes/NoteBook.h"

#include "platform/Prompts.h"
#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/new_note.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "notes/PageControl.h"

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

PageInfo* NoteBook::addNote(const QString& name, const QString& chosenPath, qv::NewNoteKind kind) {
    // Where the next start will look for it.
    const QString path = noteFilePath(chosenPath, kind != qv::NewNoteKind::WebPage);
    QWidget* const window = host_.hostWindow();

    CurrentEntry = addNoteTab(name, path, kind != qv::NewNoteKind::WebPage);
    CurrentEntry->recorded = recordedPath(chosenPath);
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
                if (!CurrentEntry->disk.exists) throw;
                host_.prompts().showError(window, e.message());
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
        host_.prompts().showError(window, message);
        return nullptr;
    }

    // Its page makes the view as it shows (the first tab of an empty strip was current
    // before its file was read: it shows, and is filled, now).
    Pages->setCurrentIndex(NoteList.indexOf(CurrentEntry));
    PageInfo* const added = CurrentEntry;
    CurrentEntry = nullptr;
    if (existed)
        host_.prompts().showMessage(window, QStringLiteral("檔案「%1」已存在，這則筆記顯示它原有的內容，檔案不會被覆寫。").arg(path));
    return NoteList.contains(added) ? added : nullptr;
}

bool NoteBook::deleteNote(PageInfo* entry) {
    QWidget* const window = host_.hostWindow();
    CurrentEntry = entry;
    const QString name = noteName(entry);

    // The text first: if it cannot be written, the note stays whole for another try. An
    // autosave still being written ends first (a failed one leaves the memo edited). When
    // another program changed the file, the question of the autosave; its default keeps
    // both texts, and "取消" keeps the note too.
    try {
        if (saveNote(entry) == SaveOutcome::Kept) {
            CurrentEntry = nullptr;
            return false;
        }
    } catch (const UserError& e) {
        host_.prompts().showError(window, e.message() + QStringLiteral("\n筆記「%1」沒有刪除。").arg(name));
        CurrentEntry = nullptr;
        return false;
    }
    sayKeptCopies();
    if (!NoteList.contains(entry)) {
        CurrentEntry = nullptr;
        return false;
    }
    try {
        registry::eraseNote(registryPath(), name);
    } catch (const UserError& e) {
        host_.prompts().showError(window, e.message() + QStringLiteral("\n筆記「%1」沒有刪除。").arg(name));
        CurrentEntry = nullptr;
        return false;
    }

    removeNoteTab(entry);
    CurrentEntry = nullptr;
    return true;
}
