// The autosave's writer: a note's text encoded and written on a thread of its own.
#include "notes/NoteWrite.h"

#include "platform/UserError.h"
#include "core/text_note.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace textnote {

void startWrite(PageInfo& entry, std::function<void()> done) {
    auto job = std::make_shared<PendingWrite>();
    job->done = std::move(done);
    job->next = entry.Memo->document()->begin();
    job->editsAtStart = entry.edits;
    entry.writing = std::move(job);
}

bool takeMore(PageInfo& entry, int budgetMs) {
    PendingWrite* job = entry.writing.get();
    if (!job || job->thread.joinable() || job->finished) return true;
    QTextDocument* doc = entry.Memo->document();
    if (job->editsAtStart != entry.edits) {
        job->taken.clear();
        job->next = doc->begin();
        job->editsAtStart = entry.edits;
    }
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    while (job->next.isValid()) {
        if (job->next != doc->begin()) job->taken += QChar(u'\n');
        job->taken += job->next.text();
        job->next = job->next.next();
        // the clock is read every so many lines
        if (++lines % 1024 == 0 && job->next.isValid() && clock.elapsed() >= budgetMs) return false;
    }
    // All of it: the memo counts as unedited from now on, and the rest is the thread's.
    doc->setModified(false);
    entry.conflict = false;
    job->thread = std::thread([job, text = std::move(job->taken), path = toLocalPath(entry.FileName),
                               lineBreak = entry.lineBreak]() mutable {
        const QByteArray utf8 = fileText(std::move(text)).toUtf8();
        const std::string bytes =
            qv::encodeTextNote(std::string_view(utf8.constData(), size_t(utf8.size())), lineBreak);
        job->result = qv::writeFileAtomic(path, bytes);
        job->finished = true;
        job->done();
    });
    return true;
}

QString finishWrite(PageInfo& entry) {
    if (!entry.writing) return QString();
    const std::shared_ptr<PendingWrite> job = std::move(entry.writing);
    entry.writing.reset();
    if (!job->thread.joinable() && !job->finished) return QString();  // still being taken: the memo is still edited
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
