// The autosave's writer thread and the one way a note's text is written.
#include "notes/NoteWrite.h"

#include "core/text_note.h"
#include "notes/TextNoteFile.h"

#include <chrono>
#include <cerrno>
#include <ctime>

#include <sys/stat.h>

namespace textnote {

namespace {

// The pieces are joined before the conversion, so a surrogate pair split between two of them still
// becomes one UTF-8 character. The first loop only adds up the lengths, so that the joining needs
// one allocation.
std::string encoded(const WriteJob& job) {
    QString all;
    qsizetype n = 0;
    for (const QString& p : job.text) n += p.size();
    all.reserve(n);
    for (const QString& p : job.text) all += p;
    const QByteArray utf8 = all.toUtf8();
    return qv::encodeTextNote(std::string_view(utf8.constData(), size_t(utf8.size())), job.lineBreak);
}

// A name that is there (a link to nothing too). One that cannot be looked at is not
// "taken": making the file then says why (a path too long is said, never searched past).
bool taken(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

}  // namespace

// Takes no lock and touches no writer state: all it learns goes back in the WriteDone, whose id
// ties it to the job. The early returns leave done.ms unset; only a job that reaches the final
// write is timed.
WriteDone runWrite(const WriteJob& job) {
    const auto start = std::chrono::steady_clock::now();
    WriteDone done;
    done.id = job.id;
    const std::string bytes = encoded(job);
    done.size = std::int64_t(bytes.size());
    if (job.versionOnly) {
        done.versionKept = job.versions && job.versions->keepBytes(job.path, bytes);
        done.result.error = ECANCELED;  // nothing written
        return done;
    }
    qv::FileState expected = job.expected;
    // The file on disk is copied under a new name before ours replaces it. If it can be neither
    // read nor copied, the job ends there and the note's file stays as it was.
    if (job.keepTheirs) {
        const qv::ReadResult theirs = qv::readFileBounded(job.path, kMaxNoteBytes);
        if (theirs.status == qv::ReadResult::Ok) {
            const qv::FileState absent;
            qv::WriteResult copy;
            // The name is free when looked up but may be taken before the write. Expecting an
            // absent file turns that into changedOnDisk, and the next round looks for another
            // name, 20 times at most.
            for (int attempt = 0; attempt < 20; ++attempt) {
                const std::time_t now = std::time(nullptr);
                std::tm local {};
                ::localtime_r(&now, &local);
                done.copyPath = qv::conflictCopyPath(job.path, local, taken);
                if (done.copyPath.empty()) {
                    copy = qv::WriteResult{};
                    copy.error = ENAMETOOLONG;  // no name for a copy can be made here
                    break;
                }
                copy = qv::writeFileAtomic(done.copyPath, theirs.bytes, &absent);
                if (!copy.changedOnDisk) break;  // a name taken meanwhile: the next one
            }
            if (!copy.ok) {
                done.copyPath.clear();
                done.result = copy;
                // The flag spoke of the copy's name, not of the note's own file, so it must not
                // reach the caller as a change to the note.
                done.result.changedOnDisk = false;
                if (!done.result.error) done.result.error = EEXIST;
                return done;
            }
            expected = theirs.state;  // ours replaces exactly what was copied
        } else if (theirs.status == qv::ReadResult::Missing) {
            expected = qv::FileState();  // gone: ours is made again, over nothing
        } else {
            done.result.error = theirs.error ? theirs.error : EINVAL;
            return done;
        }
    }
    qv::KeepReplaced keep;
    // Tests expected as the branch above left it: with their file gone there is nothing to keep.
    // The lambda holds references to locals, so it may run only during the write below.
    if (job.versions && expected.exists && job.versions->due(job.path))
        keep = [&](int fd, const std::string& name) {
            done.versionKept = job.versions->keepReplaced(job.path, fd, name, expected.hashed ? expected.hash : 0);
        };
    done.result = qv::writeFileAtomic(job.path, bytes, &expected, keep);
    done.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return done;
}

// The thread may enter run() before this constructor ends, so the members run() uses must be
// declared ahead of thread_.
NoteWriter::NoteWriter(std::function<void()> ready) : ready_(std::move(ready)), thread_([this] { run(); }) {}

// Jobs still queued are written before the join returns, and ready_ is called for each, so what it
// uses must outlive the writer.
NoteWriter::~NoteWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t NoteWriter::add(WriteJob job) {
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = job.id = next_++;
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
    return id;
}

// Only a job still in the queue can be cancelled; one being written runs to its end. The ECANCELED
// result lets a wait() on that id return.
void NoteWriter::cancel(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->id != id) continue;
        WriteDone d;
        d.id = id;
        d.result.error = ECANCELED;
        finished_[id] = d;
        queue_.erase(it);
        break;
    }
    done_.notify_all();
}

// Hands the result over once: what is returned here no longer shows up in take(), and the reverse.
WriteDone NoteWriter::wait(std::uint64_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_.count(id) || !busyLocked(id); });
    WriteDone d;
    auto it = finished_.find(id);
    if (it != finished_.end()) {
        d = it->second;
        finished_.erase(it);
    } else {
        d.id = id;
        d.result.error = ECANCELED;  // not ours to wait for: already taken
    }
    return d;
}

std::vector<WriteDone> NoteWriter::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<WriteDone> out;
    for (auto& [id, d] : finished_) out.push_back(d);
    finished_.clear();
    return out;
}

bool NoteWriter::busy(std::uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busyLocked(id);
}

// The caller holds mutex_. A job whose result is not yet taken no longer counts as busy.
bool NoteWriter::busyLocked(std::uint64_t id) const {
    if (current_ == id) return true;
    for (const WriteJob& j : queue_)
        if (j.id == id) return true;
    return false;
}

void NoteWriter::run() {
    for (;;) {
        WriteJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopped, and everything written
            job = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so busyLocked() finds the job at every moment; 0
            // stands for no job.
            current_ = job.id;
        }
        // Runs unlocked, so add() and take() need not wait for the disk.
        WriteDone d = runWrite(job);
        // The versions thinned here, never on the window's thread.
        if (job.versions && d.versionKept) job.versions->thin(job.path, d.size);
        d.text = std::move(job.text);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_ = 0;
            finished_[d.id] = std::move(d);
        }
        done_.notify_all();
        // Called on the writer's thread with the mutex released, so it can call take() without
        // deadlock.
        if (ready_) ready_();
    }
}

}  // namespace textnote
