// A text note and its file: reading into the memo, writing back, noticing other programs' changes.
#include "notes/TextNoteFile.h"

#include "platform/UserError.h"
#include "core/file_io.h"
#include "core/text_note.h"
#include "notes/Registry.h"

#include <QPlainTextEdit>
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

namespace {

qint64 nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

void recordDiskState(PageInfo& entry) {
    struct stat st {};
    if (::stat(toLocalPath(entry.FileName).c_str(), &st) == 0) {
        entry.diskSize = st.st_size;
        entry.diskMtimeNs = nanoseconds(st.st_mtim);
        entry.diskDevice = quint64(st.st_dev);
        entry.diskInode = quint64(st.st_ino);
        entry.diskCtimeNs = nanoseconds(st.st_ctim);
    } else {
        entry.diskSize = -1;
        entry.diskMtimeNs = -1;
        entry.diskDevice = 0;
        entry.diskInode = 0;
        entry.diskCtimeNs = -1;
    }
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

void load(PageInfo& entry, const QString& path) {
    const QByteArray encoded = path.toUtf8();
    if (!qv::isCleanUtf8(std::string_view(encoded.constData(), size_t(encoded.size())))) {
        protect(entry, QStringLiteral("路徑不是有效的文字，無法開啟"));
        throw UserError(readFailedMessage(path, QStringLiteral("路徑不是有效的文字")));
    }
    const qv::ReadResult r = qv::readFileBounded(toLocalPath(path), kMaxNoteBytes);
    if (r.status != qv::ReadResult::Ok) {
        QString reason;
        switch (r.status) {
        case qv::ReadResult::NotRegular: reason = QStringLiteral("這不是一般檔案"); break;
        case qv::ReadResult::TooLarge:
            reason = QStringLiteral("檔案超過 %1 MiB，不予開啟").arg(kMaxNoteBytes / (1024 * 1024));
            break;
        default: reason = readFailedReason(r.error); break;
        }
        protect(entry, reason);
        throw UserError(readFailedMessage(path, reason));
    }
    const qv::DecodedText d = qv::decodeTextNote(r.bytes);
    entry.lineBreak = d.style;
    QString text = QString::fromUtf8(d.text.data(), qsizetype(d.text.size()));
    if (entry.Memo) {
        entry.Memo->setPlainText(text);
        entry.Memo->document()->setModified(false);
    } else {
        entry.pendingText = std::move(text);  // shown when its tab is
    }
    recordDiskState(entry);
    if (!d.clean) {
        protect(entry, QString());
        throw UserError(QStringLiteral("檔案「%1」不是有效的 UTF-8 文字或含有 NUL 字元，以唯讀方式顯示，不會寫回。")
                            .arg(path));
    }
}

QString memoText(const QPlainTextEdit* memo) { return fileText(memo->document()->toRawText()); }

QString fileText(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // A line break typed with Shift+Enter is a line break of the file like any other.
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xfdd0 || u == 0xfdd1) c = u'\n';
    }
    return text;
}

bool isEdited(const PageInfo& entry) {
    return entry.IsText && entry.Memo && !entry.writeProtected && entry.Memo->document()->isModified();
}

void writeBack(PageInfo& entry) {
    const QByteArray utf8 = memoText(entry.Memo).toUtf8();
    const std::string bytes = qv::encodeTextNote(std::string_view(utf8.constData(), size_t(utf8.size())), entry.lineBreak);
    const qv::WriteResult w = qv::writeFileAtomic(toLocalPath(entry.FileName), bytes);
    if (!w.ok) throw UserError(writeFailedMessage(entry.FileName, readFailedReason(w.error)));
    entry.Memo->document()->setModified(false);
    entry.conflict = false;
    entry.saveFailureShown = false;
    recordDiskState(entry);
}

DiskState diskState(const PageInfo& entry) {
    struct stat st {};
    if (::stat(toLocalPath(entry.FileName).c_str(), &st) != 0) return DiskState::Gone;
    // A size kept and an mtime put back still leave another file or a new change time.
    const bool same = st.st_size == entry.diskSize && nanoseconds(st.st_mtim) == entry.diskMtimeNs &&
                      quint64(st.st_dev) == entry.diskDevice && quint64(st.st_ino) == entry.diskInode &&
                      nanoseconds(st.st_ctim) == entry.diskCtimeNs;
    return same ? DiskState::Same : DiskState::Changed;
}

}  // namespace textnote
