#include "notes/NoteWrite.h"

#include "app/Unit1.h"
#include "core/text_note.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace textnote {

void startWrite(PageInfo& entry, std::function<void()> done) {
    auto job = std::make_shared<PendingWrite>();
    // The document may only be read here; the rest is the thread's.
    QString raw = entry.Memo->document()->toRawText();
    entry.Memo->document()->setModified(false);
    entry.conflict = false;
    job->thread = std::thread([job = job.get(), raw = std::move(raw), path = toLocalPath(entry.FileName),
                               lineBreak = entry.lineBreak, done = std::move(done)]() mutable {
        const QByteArray utf8 = fileText(std::move(raw)).toUtf8();
        const std::string bytes =
            qv::encodeTextNote(std::string_view(utf8.constData(), size_t(utf8.size())), lineBreak);
        job->result = qv::writeFileAtomic(path, bytes);
        job->finished = true;
        done();
    });
    entry.writing = std::move(job);
}

QString finishWrite(PageInfo& entry) {
    if (!entry.writing) return QString();
    const std::shared_ptr<PendingWrite> job = std::move(entry.writing);
    entry.writing.reset();
    if (job->thread.joinable()) job->thread.join();
    if (job->result.ok) {
        entry.saveFailureShown = false;
        recordDiskState(entry);
        return QString();
    }
    if (entry.Memo) entry.Memo->document()->setModified(true);
    return writeFailedMessage(entry.FileName, readFailedReason(job->result.error));
}

bool writeFinished(const PageInfo& entry) { return !entry.writing || entry.writing->finished; }

}  // namespace textnote
