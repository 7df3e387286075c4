// A big note's file read on a thread of its own and put into its memo a slice at a time.
#include "notes/NoteFill.h"

#include "core/text_note.h"
#include "notes/KeptText.h"
#include "notes/PageInfo.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

namespace textnote {

namespace {

// The longest the window is given to the memo at a time; a slice that is started is
// finished (one slice takes about 2 ms).
constexpr qint64 kStepMs = 6;
// Bytes of the file a slice holds at most (cut where a character begins).
constexpr std::size_t kSliceBytes = 64 * 1024;

}  // namespace

bool fillsInSlices(const QString& path) {
    struct stat st {};
    // One too big to open at all is refused at once, as it is made.
    return ::stat(toLocalPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kFillAtOnceBytes &&
           std::uint64_t(st.st_size) <= kMaxNoteBytes;
}

std::shared_ptr<NoteFill> NoteFill::make(PageInfo& entry, Done done, QObject* parent) {
    return std::shared_ptr<NoteFill>(new NoteFill(entry, std::move(done), parent), [](NoteFill* f) {
        f->stop();
        f->deleteLater();
    });
}

NoteFill::NoteFill(PageInfo& entry, Done done, QObject* parent)
    : QObject(parent), entry_(&entry), path_(entry.FileName), done_(std::move(done)) {}

NoteFill::~NoteFill() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void NoteFill::stop() {
    if (timer_) timer_->stop();
    stopped_ = true;
    cancel_ = true;
    entry_ = nullptr;
}

void NoteFill::start() {
    if (started_ || stopped_) return;
    started_ = true;
    thread_ = std::thread([this, p = toLocalPath(path_)] { read(p); });
}

void NoteFill::read(std::string localPath) {
    qv::ReadResult r = qv::readFileBounded(localPath, kMaxNoteBytes);
    if (!cancel_ && r.status == qv::ReadResult::Ok) {
        qv::DecodedText d = qv::decodeTextNote(r.bytes);
        std::string().swap(r.bytes);  // only one copy of the text at a time
        lineBreak_ = d.style;
        clean_ = d.clean;
        const std::string& t = d.text;
        for (std::size_t at = 0; at < t.size() && !cancel_;) {
            std::size_t end = std::min(t.size(), at + kSliceBytes);
            // Never inside a character: back to the byte that begins one.
            while (end < t.size() && end > at + 1 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
            pieces_.push_back(asFileText(QString::fromUtf8(t.data() + at, qsizetype(end - at))));
            at = end;
        }
    }
    if (cancel_) return;
    result_ = std::move(r);
    QMetaObject::invokeMethod(this, [this] { readDone(); }, Qt::QueuedConnection);
}

void NoteFill::readDone() {
    if (thread_.joinable()) thread_.join();  // it has posted this and ends
    if (stopped_ || !entry_) return;
    PageInfo& entry = *entry_;
    if (result_.status != qv::ReadResult::Ok) {
        const QString message = readFailure(entry, path_, result_);
        if (entry.Memo) entry.Memo->setAccessibleDescription(QString());
        Done done = std::move(done_);
        entry.fill.reset();  // this goes from the event loop
        if (done) done(message);
        return;
    }
    if (entry.Memo) entry.Memo->document()->setUndoRedoEnabled(false);  // the fill is no edit to undo
    step();
}

void NoteFill::step() {
    if (stopped_ || !entry_ || !entry_->Memo) return;
    QPlainTextEdit* memo = entry_->Memo;
    QTextDocument* doc = memo->document();
    QElapsedTimer t;
    t.start();
    while (next_ < pieces_.size()) {
        if (next_ == 0) {
            memo->setPlainText(pieces_[0]);  // the memo's own cursor at the start, as for any note
        } else {
            QTextCursor end(doc);
            end.movePosition(QTextCursor::End);
            end.insertText(pieces_[next_]);
        }
        ++next_;
        if (t.elapsed() >= kStepMs) break;
    }
    doc->setModified(false);
    if (next_ < pieces_.size()) {
        // The next slice once the window's events (and timers) are taken: a zero timer
        // runs only when nothing else waits.
        if (!timer_) {
            timer_ = new QTimer(this);
            timer_->setInterval(0);
            connect(timer_, &QTimer::timeout, this, [this] { step(); });
        }
        if (!timer_->isActive()) timer_->start();
        return;
    }
    if (timer_) timer_->stop();
    finish();
}

void NoteFill::finish() {
    PageInfo& entry = *entry_;
    QPlainTextEdit* memo = entry.Memo;
    QTextDocument* doc = memo->document();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    memo->setReadOnly(false);
    memo->setPlaceholderText(QString());
    memo->setAccessibleDescription(QString());
    entry.lineBreak = lineBreak_;
    recordDiskState(entry, result_.state);
    keepFilledText(entry, std::move(pieces_));
    QString message;
    if (!clean_) message = protectUnclean(entry, path_);
    Done done = std::move(done_);
    entry.fill.reset();  // this goes from the event loop
    if (done) done(message);
}

}  // namespace textnote
