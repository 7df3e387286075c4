// 「最近刪除的筆記…」: what 「刪除」 removed, kept for 30 days, and 「復原」, which brings a
// note back as it was: its section, its tab, its text and its reminders still ahead.
#include "app/Unit1.h"

#include "core/deleted_notes.h"
#include "core/file_io.h"
#include "core/reminder_file.h"
#include "core/versions.h"
#include "notes/KeptText.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "platform/Modal.h"
#include "platform/Prompts.h"
#include "platform/ReminderTimer.h"
#include "platform/UserError.h"

#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Deleting a note goes through captureDeleted while the note still exists, then keepDeleted once
// it is gone; the capture is the only thing passed between them. showDeletedNotes lists the kept
// records together with notes that are still listed but have lost their file. A chosen note of the
// second sort gets its file written again in place, and a kept record goes to bringBack, which
// restores file, registry section, tab and reminders in that order and drops the record last. An
// empty deletedPath switches off both the capture and the list.
struct TForm1::DeletedCapture : qv::DeletedNote {};

namespace {

// Capture, expiry and the reminders' remaining time all read the clock here, so an injected clock
// governs them together.
qint64 nowMs(const std::function<qint64()>& clock) {
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

// The first line that is not blank, trimmed and cut to 200 characters: "\n  \n Milk \nEggs" gives
// "Milk". Text with nothing but white space gives an empty string.
QString firstLineOf(const QString& text) {
    for (const QString& line : text.split('\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) return t.left(200);
    }
    return QString();
}

}  // namespace

// Must run before the note leaves the list and the registry, as it reads both. The result is null
// when nothing is to be kept, which keepDeleted accepts.
std::shared_ptr<TForm1::DeletedCapture> TForm1::captureDeleted(PageInfo* entry) {
    if (options_.deletedPath.isEmpty() || !entry) return nullptr;
    auto d = std::make_shared<DeletedCapture>();
    d->whenMs = nowMs(options_.wallClock);
    d->name = noteName(entry).toStdString();
    d->isText = entry->IsText;
    d->filePath = toLocalPath(entry->FileName);
    // A note without a memo has its text in pendingText, so that is used in its place.
    if (entry->IsText) d->firstLine = firstLineOf(entry->Memo ? entry->kept.whole() : entry->pendingText).toStdString();
    // The section as the notes list holds it now, byte for byte.
    const registry::Loaded reg = registry::load(options_.registryPath);
    if (reg.ok)
        if (const auto text = reg.doc.sectionText(d->name)) d->section = *text;
    // The registry could not be read or has no such section. A minimal one is built so that
    // bringBack still has something to append, for a text note "[name]", "Component=1" and its
    // FileName, preferring the path as recorded.
    if (d->section.empty())
        d->section = "[" + d->name + "]\nComponent=" + (entry->IsText ? "1" : "0") + "\nFileName=" +
                     (entry->recorded.isEmpty() ? entry->FileName : entry->recorded).toStdString() + "\n";
    // Its reminders still to come, as kept.
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(reminders_->path()), qv::kMaxReminderFileBytes);
    // A failed read leaves the reminders out of the record; it does not stop the deletion.
    if (r.status == qv::ReadResult::Ok)
        for (const qv::StoredReminder& s : qv::parseReminderFile(r.bytes).entries)
            if (qv::sameNoteName(s.note, d->name)) d->reminders.push_back(s);
    // The text as it was last shown is the note's newest version: should its file go,
    // the note comes back from there.
    notes_->keepShownText(entry);
    return d;
}

void TForm1::keepDeleted(const std::shared_ptr<DeletedCapture>& kept) {
    if (!kept) return;
    const int e = qv::keepDeleted(toLocalPath(options_.deletedPath), *kept);
    // Those older than a month are forgotten here too, not only when they are listed.
    if (!e) (void)qv::listDeleted(toLocalPath(options_.deletedPath), nowMs(options_.wallClock));
    // The note is already gone at this point, so a failure here can only be told, not undone.
    if (e)
        prompts().showMessage(this, QStringLiteral("筆記已刪除，但無法在「%1」留下復原用的紀錄：%2。")
                                        .arg(options_.deletedPath, readFailedReason(e)));
}

// False means the note did not come back; the reason has been shown and the record stays, so the
// user can try again.
bool TForm1::bringBack(const DeletedCapture& d) {
    const std::string regPath = toLocalPath(options_.registryPath);
    const qv::ReadResult r = qv::readFileBounded(regPath, registry::kMaxRegistryBytes);
    // A missing registry counts as an empty one and is made by the write below. Other failures
    // must stop here: the new file is built from these bytes, and writing without them would lose
    // the other notes' sections.
    if (r.status != qv::ReadResult::Ok && r.status != qv::ReadResult::Missing) {
        prompts().showError(this, readFailedMessage(options_.registryPath, readFailedReason(r.error)));
        return false;
    }
    const qv::IniDocument doc = qv::IniDocument::parse(r.bytes);
    // Under its own name, or 「name 2」 when a note has that name now.
    const std::string name = qv::freeNoteName(d.name, [&](const std::string& n) {
        if (doc.hasSection(n)) return true;
        std::string scratch;
        for (int i = 0; i < NoteList.size(); ++i)
            if (qv::sameNoteName(NoteList.nameBytesAt(i, scratch), n)) return true;
        return false;
    });
    const QString path = QString::fromStdString(d.filePath);
    qv::NewNoteKind kind = d.isText ? qv::NewNoteKind::ExistingTextFile : qv::NewNoteKind::WebPage;
    QString said;
    if (d.isText && !QFileInfo::exists(path)) {
        // Its file is gone: made again from its newest version, never over a file.
        const std::vector<qv::VersionEntry> versions =
            notes_->versions() ? notes_->versions()->list(d.filePath) : std::vector<qv::VersionEntry>();
        qv::ReadResult v;
        if (!versions.empty())
            v = qv::readFileBounded(notes_->versions()->pathOf(d.filePath, versions.front().name), textnote::kMaxNoteBytes);
        if (v.status == qv::ReadResult::Ok) {
            // A default FileState as the expected state means "no file here", so the write is
            // refused if one has turned up since the check above.
            const qv::FileState absent;
            const qv::WriteResult w = qv::writeFileAtomic(d.filePath, v.bytes, &absent);
            if (!w.ok && !w.changedOnDisk) {
                prompts().showError(this, writeFailedMessage(path, readFailedReason(w.error)));
                return false;
            }
            said = QStringLiteral("檔案「%1」已不在，筆記的內容取自它最新的版本。").arg(path);
        } else {
            // With no version text to write, the path is handed to addNote as that of a new text
            // file.
            kind = qv::NewNoteKind::NewTextFile;
            said = QStringLiteral("檔案「%1」已不在，也沒有它的較早版本：筆記以空白的內容復原。").arg(path);
        }
    }
    // The state seen by the read goes along with the write. If another program changed the
    // registry in between, the write fails with changedOnDisk and its changes survive.
    const qv::FileState expected = r.state;
    const qv::WriteResult w = qv::writeFileAtomic(regPath, qv::appendSection(r.bytes, d.section, name),
                                                  r.status == qv::ReadResult::Ok ? &expected : nullptr);
    if (!w.ok) {
        prompts().showError(this, w.changedOnDisk ? QStringLiteral("筆記清單檔「%1」剛被其他程式修改，請再試一次。").arg(options_.registryPath)
                                                  : writeFailedMessage(options_.registryPath, readFailedReason(w.error)));
        return false;
    }
    PageInfo* const e = notes_->addNote(QString::fromStdString(name), path, kind);
    if (!e) return false;  // said, and its section taken out again
    // The reminders that are still ahead count down what they have left.
    const qint64 now = nowMs(options_.wallClock);
    for (const qv::StoredReminder& s : d.reminders) {
        if (s.dueWallMs <= now) continue;
        // The timer takes 32 bits of milliseconds, about 49.7 days. Without the cap, 4294968296 ms
        // would wrap to 1000 and fire after a second. A reminder due at 1090000 with now at
        // 1000000 gets 90000.
        const qint64 left = std::min<qint64>(s.dueWallMs - now, 0xFFFFFFFFll);
        // Guarded one by one, so an error in one reminder is shown and the rest are still started.
        // With several, Reminder ends up pointing at the last one made.
        guard([&] {
            e->Reminder = CreateReminderTimer(notes_->sheet(e), std::uint32_t(left));
            reminders_->added(e, e->Reminder);
        });
    }
    // Only after the note is back: every earlier return leaves the record in place.
    qv::forgetDeleted(toLocalPath(options_.deletedPath), d.id);
    if (!said.isEmpty()) prompts().showMessage(this, said);
    return true;
}

namespace {

// A note still listed whose file another program removed, and that has versions.
struct GoneFile {
    // Not owned, and the note can go while the dialog is up, so the list is asked whether it still
    // has this entry before it is used.
    PageInfo* entry = nullptr;
    qv::VersionEntry newest;
    std::string firstLine;
};

}  // namespace

void TForm1::showDeletedNotes() {
    if (modal::depth() > 0 || isEnding()) return;  // one question at a time
    if (options_.deletedPath.isEmpty()) return;
    const std::vector<qv::DeletedNote> kept =
        qv::listDeleted(toLocalPath(options_.deletedPath), nowMs(options_.wallClock));
    std::vector<GoneFile> gone;
    if (notes_->versions())
        for (int i = 0; i < NoteList.size(); ++i) {
            // Unedited: an edited one makes its file again at its next save (a note whose
            // record was never made has no edits).
            if (!NoteList.isTextAt(i) || (NoteList.made(i) && textnote::isEdited(*NoteList.made(i)))) continue;
            const QString file = NoteList.fileAt(i);
            if (QFileInfo::exists(file)) continue;
            // The record is asked for only now, after the checks that could do without it.
            PageInfo* e = NoteList.at(i);
            const std::vector<qv::VersionEntry> v = notes_->versions()->list(toLocalPath(e->FileName));
            if (v.empty()) continue;
            // Only the first line is wanted, so the read has a far smaller bound than that of a
            // whole note. If it does not succeed, the row is shown without a preview.
            const qv::ReadResult r =
                qv::readFileBounded(notes_->versions()->pathOf(toLocalPath(e->FileName), v.front().name), 64 * 1024 + 1);
            QString first = r.status == qv::ReadResult::Ok ? firstLineOf(QString::fromUtf8(r.bytes.data(), qsizetype(r.bytes.size())))
                                                           : QString();
            gone.push_back({e, v.front(), first.toStdString()});
        }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DeletedNotes"));
    dialog.setWindowTitle(QStringLiteral("最近刪除的筆記"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.resize(480, 320);
    auto* layout = new QVBoxLayout(&dialog);
    const bool none = kept.empty() && gone.empty();
    auto* label = new QLabel(none ? QStringLiteral("最近 30 天內沒有刪除的筆記。")
                                  : QStringLiteral("最近 30 天內刪除的筆記（最新的在最上面）(&N)："),
                             &dialog);
    layout->addWidget(label);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("deletedList"));
    list->setAccessibleName(QStringLiteral("刪除的筆記"));
    // The buddy makes the label's &N shortcut move the keyboard to the list.
    label->setBuddy(list);
    layout->addWidget(list, 1);
    // Notes whose file went first: they are on screen, and their text is not.
    for (const GoneFile& g : gone) {
        const QString when = QDateTime::fromMSecsSinceEpoch(g.newest.whenMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QString first = QString::fromStdString(g.firstLine);
        if (first.size() > 60) first = first.left(60) + QStringLiteral("…");
        list->addItem(QStringLiteral("%1　（檔案已被移除，最新版本 %2）　%3").arg(noteName(g.entry), when, first));
    }
    for (const qv::DeletedNote& d : kept) {
        const QString when = QDateTime::fromMSecsSinceEpoch(d.whenMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // A first line is captured for text notes only; other notes show their path instead.
        QString first = QString::fromStdString(d.isText ? d.firstLine : d.filePath);
        if (first.size() > 60) first = first.left(60) + QStringLiteral("…");
        list->addItem(QStringLiteral("%1　%2　%3").arg(QString::fromStdString(d.name), when, first));
    }
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton(QStringLiteral("復原"), &dialog);
    restore->setObjectName(QStringLiteral("restoreDeleted"));
    restore->setAccessibleName(QStringLiteral("復原"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the list would
    // press one. With that off, Enter reaches the list's itemActivated, which accepts the dialog.
    restore->setAutoDefault(false);
    restore->setEnabled(!none);
    auto* close = new QPushButton(QStringLiteral("關閉"), &dialog);
    close->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(restore, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    if (!none) list->setCurrentRow(0);
    list->setFocus();
    // The program may have begun to end while the dialog was up; nothing is restored then, even if
    // the user accepted.
    if (modal::exec(dialog, this) != QDialog::Accepted || list->currentRow() < 0 || isEnding()) {
        focusFrontNote();
        return;
    }
    // Rows follow the order of filling: gone files first, then kept records. With two gone files,
    // row 1 is gone[1] and row 3 is kept[1].
    const int row = list->currentRow();
    if (row < int(gone.size())) {
        PageInfo* const e = gone[size_t(row)].entry;
        if (!NoteList.contains(e)) return;  // went while the dialog was up
        const std::string path = toLocalPath(e->FileName);
        // Read again under the full note limit, since the earlier read served only the preview.
        const qv::ReadResult v =
            qv::readFileBounded(notes_->versions()->pathOf(path, gone[size_t(row)].newest.name), textnote::kMaxNoteBytes);
        const qv::FileState absent;
        const qv::WriteResult w = v.status == qv::ReadResult::Ok ? qv::writeFileAtomic(path, v.bytes, &absent) : qv::WriteResult{};
        if (!w.ok) {
            if (w.changedOnDisk)
                prompts().showMessage(this, QStringLiteral("檔案「%1」已經又出現了，沒有寫入。").arg(e->FileName));
            else
                prompts().showError(this, writeFailedMessage(e->FileName, readFailedReason(w.error ? w.error : v.error)));
            return;
        }
        // Shown again from its file, writable again (it was read-only for want of a file).
        e->writeProtected = false;
        e->protectReason.clear();
        e->pendingText.clear();
        notes_->showInFront(e);
        // Tested after showInFront, because the way on depends on whether the note has its memo by
        // then. Without one, the note is marked unread instead of being loaded here.
        if (e->Memo) {
            e->Memo->setReadOnly(false);
            e->Memo->setPlaceholderText(QString());
            guard([&] { textnote::load(*e, e->FileName); });
        } else {
            e->unread = true;
        }
        focusFrontNote();
        return;
    }
    DeletedCapture chosen;
    // listDeleted gives the base type while bringBack takes the capture. The capture adds no
    // fields, so copying the base part fills it completely, including the id that forgetDeleted
    // needs.
    static_cast<qv::DeletedNote&>(chosen) = kept[size_t(row - int(gone.size()))];
    if (bringBack(chosen)) focusFrontNote();
}
