// 「版本記錄…」 in the window's menu (the tray's too) and Ctrl+Shift+H: a note's earlier
// versions, and one of them brought back into its memo.
#include "app/Unit1.h"

#include "core/versions.h"
#include "notes/KeptText.h"
#include "notes/Registry.h"
#include "notes/VersionDialog.h"
#include "platform/Modal.h"
#include "platform/Prompts.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>

void TForm1::addVersionCommands() {
    notes_->useVersions(options_.versionsPath, options_.wallClock);
    versionsItem = new QAction(QStringLiteral("版本記錄…"), PopupMenu);
    versionsItem->setObjectName(QStringLiteral("versionsItem"));
    versionsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    // Before 「離開」, so that the way out stays last.
    PopupMenu->insertAction(N1, versionsItem);
    connect(versionsItem, &QAction::triggered, this, &TForm1::showVersions);
    deletedItem = new QAction(QStringLiteral("最近刪除的筆記…"), PopupMenu);
    deletedItem->setObjectName(QStringLiteral("deletedItem"));
    PopupMenu->insertAction(N1, deletedItem);
    connect(deletedItem, &QAction::triggered, this, &TForm1::showDeletedNotes);
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), this);
    connect(key, &QShortcut::activated, this, &TForm1::showVersions);
}

void TForm1::showVersions() {
    if (modal::depth() > 0 || isEnding()) return;  // one question at a time
    PageInfo* const entry = notes_->front();
    if (!entry) return;
    if (!entry->IsText) {
        prompts().showMessage(this, QStringLiteral("「%1」是網頁筆記，只有文字筆記有版本記錄。").arg(noteName(entry)));
        return;
    }
    if (!notes_->versions()) {
        prompts().showMessage(this, QStringLiteral("這台電腦沒有保存筆記的較早版本。"));
        return;
    }
    if (!entry->Memo) notes_->makeNoteView(entry);
    if (!entry->Memo) return;
    // A write in flight is not waited for (a big note's would hold the window): what it
    // replaces is in the list the next time.
    const std::string path = toLocalPath(entry->FileName);
    VersionDialog dialog(noteName(entry), notes_->versions(), path, notes_->versions()->list(path),
                         entry->kept.whole(), this);
    if (modal::exec(dialog, this) != QDialog::Accepted) {
        focusFrontNote();
        return;
    }
    // The note may have gone while the dialog was up (a reminder, the notes list re-read).
    if (!NoteList.contains(entry) || !entry->Memo) return;
    if (entry->writeProtected) {
        prompts().showMessage(this, QStringLiteral("筆記「%1」目前是唯讀的，無法還原。").arg(noteName(entry)));
        return;
    }
    notes_->showInFront(entry);
    notes_->restoreVersion(entry, dialog.chosenText());
    entry->Memo->setFocus(Qt::OtherFocusReason);
}
