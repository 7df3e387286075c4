// A text note and its file: reading into the memo, writing back, noticing other programs' changes.
#include "notes/TextNoteFile.h"

#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/text_note.h"
#include "notes/NoteFill.h"
#include "notes/Registry.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <sys/stat.h>

QString noteName(const PageInfo* entry) {
    return entry ? entry->Name : QString();
}

void setNoteName(PageInfo* entry, const QString& name) { entry->Name = name; }

namespace textnote {

void fillMemo(PageInfo& entry) {
    if (!entry.Memo) return;
    entry.Memo->setPlainText(entry.pendingText);
    entry.pendingText = QString();
    entry.Memo->document()->setModified(false);
    if (entry.writeProtected) {
        entry.Memo->setReadOnly(true);
        entry.Memo->setPlaceholderText(entry.protectReason);
    }
}

void recordDiskState(PageInfo& entry, const qv::FileState& state) { entry.disk = state; }

namespace {

void followEdits(PageInfo& entry) {
    QTextDocument* doc = entry.Memo->document();
    PageInfo* const e = &entry;
    QObject::connect(doc, &QTextDocument::contentsChange, entry.Memo,
                     [e, doc](int position, int removed, int added) { e->kept.change(doc, position, removed, added); });
}

}  // namespace

void keepFilledText(PageInfo& entry, std::vector<QString> pieces) {
    if (!entry.Memo) return;
    entry.kept.adopt(std::move(pieces));
    followEdits(entry);
}

void keepText(PageInfo& entry) {
    if (!entry.Memo) return;
    entry.kept.rebuild(entry.Memo->document());
    followEdits(entry);
}

namespace {

void protect(PageInfo& entry, const QString& why) {
    entry.writeProtected = true;
    entry.protectReason = why;
    if (entry.Memo) {
        entry.Memo->setReadOnly(true);
        entry.Memo->setPlaceholderText(why);
    }
}

}  // namespace

QString readFailure(PageInfo& entry, const QString& path, const qv::ReadResult& r) {
    QString reason;
    switch (r.status) {
    case qv::ReadResult::NotRegular: reason = QStringLiteral("這不是一般檔案"); break;
    case qv::ReadResult::TooLarge:
        reason = QStringLiteral("檔案超過 %1 MiB，不予開啟").arg(kMaxNoteBytes / (1024 * 1024));
        break;
    default: reason = readFailedReason(r.error); break;
    }
    protect(entry, reason);
    return readFailedMessage(path, reason);
}

QString protectUnclean(PageInfo& entry, const QString& path) {
    protect(entry, QString());
    return QStringLiteral("檔案「%1」不是有效的 UTF-8 文字或含有 NUL 字元，以唯讀方式顯示，不會寫回。").arg(path);
}

void load(PageInfo& entry, const QString& path) {
    if (entry.fill) {
        // Read again whole: the slices of the earlier read are not put in.
        entry.fill.reset();
        if (entry.Memo) {
            entry.Memo->document()->setUndoRedoEnabled(true);
            entry.Memo->setReadOnly(false);
            entry.Memo->setPlaceholderText(QString());
            entry.Memo->setAccessibleDescription(QString());
        }
    }
    const QByteArray encoded = path.toUtf8();
    if (!qv::isCleanUtf8(std::string_view(encoded.constData(), size_t(encoded.size())))) {
        protect(entry, QStringLiteral("路徑不是有效的文字，無法開啟"));
        throw UserError(readFailedMessage(path, QStringLiteral("路徑不是有效的文字")));
    }
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(path), kMaxNoteBytes);
    if (r.status != qv::ReadResult::Ok) throw UserError(readFailure(entry, path, r));
    const qv::DecodedText d = qv::decodeTextNote(r.bytes);
    entry.lineBreak = d.style;
    QString text = QString::fromUtf8(d.text.data(), qsizetype(d.text.size()));
    if (entry.Memo) {
        // Another program's text comes in where the cursor was: at the end if it was at the
        // end of a text, else at the same place (or the new end): a key typed next goes there,
        // not to the start of the note. A memo filled for the first time starts at the start.
        const QTextCursor was = entry.Memo->textCursor();
        const bool atEnd = was.atEnd() && !entry.Memo->document()->isEmpty();
        const int at = was.position();
        entry.Memo->setPlainText(text);
        QTextCursor now = entry.Memo->textCursor();
        now.movePosition(QTextCursor::End);
        if (!atEnd && at < now.position()) now.setPosition(at);
        entry.Memo->setTextCursor(now);
        entry.Memo->document()->setModified(false);
    } else {
        entry.pendingText = std::move(text);  // shown when its tab is
    }
    recordDiskState(entry, r.state);
    if (!d.clean) throw UserError(protectUnclean(entry, path));
}

QString memoText(const QPlainTextEdit* memo) { return fileText(memo->document()->toRawText()); }

QString fileText(QString text) { return asFileText(std::move(text)); }

bool isEdited(const PageInfo& entry) {
    // A memo being filled holds no edit (and not the whole text).
    return entry.IsText && entry.Memo && !entry.fill && !entry.writeProtected && entry.Memo->document()->isModified();
}

DiskState diskState(PageInfo& entry) {
    struct stat st {};
    const std::string path = toLocalPath(entry.FileName);
    if (::stat(path.c_str(), &st) != 0) return entry.disk.exists ? DiskState::Gone : DiskState::Same;
    qv::FileState now;
    if (!qv::stillAsRecorded(path, entry.disk, &now)) return DiskState::Changed;
    entry.disk = now;  // its mode or links alone changed: the text is the one we know
    return DiskState::Same;
}

qv::FileState currentDiskState(const PageInfo& entry) {
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(entry.FileName), kMaxNoteBytes);
    if (r.status == qv::ReadResult::Ok) return r.state;
    qv::FileState gone;
    gone.size = -2;  // unreadable or gone: compared as its own state
    return gone;
}

}  // namespace textnote
