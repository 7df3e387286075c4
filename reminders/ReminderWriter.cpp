// The reminders file written off the window's thread.
#include "reminders/ReminderWriter.h"

#include <cerrno>
#include <utility>

ReminderWriter::ReminderWriter(std::string path, std::size_t limit, Done done)
    : path_(std::move(path)), limit_(limit), done_(std::move(done)), thread_([this] { run(); }) {}

ReminderWriter::~ReminderWriter() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ReminderWriter::know(const std::string& bytes, const qv::FileState& state) {
    std::lock_guard<std::mutex> g(lock_);
    known_ = true;
    last_ = bytes;
    state_ = state;
}

void ReminderWriter::knowMissing() {
    std::lock_guard<std::mutex> g(lock_);
    known_ = true;
    last_.clear();
    state_ = qv::FileState{};  // exists false: nothing may have appeared there
}

void ReminderWriter::write(std::string bytes, std::uint64_t epoch) {
    {
        std::lock_guard<std::mutex> g(lock_);
        waiting_.emplace(std::move(bytes), epoch);
    }
    wake_.notify_all();
}

void ReminderWriter::wait() {
    std::unique_lock<std::mutex> g(lock_);
    quiet_.wait(g, [this] { return !waiting_ && !busy_; });
}

bool ReminderWriter::idle() {
    std::lock_guard<std::mutex> g(lock_);
    return !waiting_ && !busy_;
}

void ReminderWriter::run() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return stop_ || waiting_; });
        if (!waiting_) return;  // stopped, and nothing left to write
        auto [bytes, epoch] = std::move(*waiting_);
        waiting_.reset();
        if (epoch != epoch_) {
            // Made before another writer's change was taken in: it would go over it.
            quiet_.notify_all();
            continue;
        }
        busy_ = true;
        g.unlock();
        writeOne(std::move(bytes));
        g.lock();
        busy_ = false;
        quiet_.notify_all();
    }
}

void ReminderWriter::writeOne(std::string bytes) {
    Outcome out;
    out.kind = Outcome::Failed;  // until a try below says otherwise
    out.error = EAGAIN;
    const auto theirs = [&](const qv::ReadResult& r) {
        out.kind = Outcome::TheirsFound;
        out.theirs = r.bytes;
        out.base = last_;
        out.baseKnown = known_;
        known_ = true;
        last_ = r.bytes;
        state_ = r.state;
        ++epoch_;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!known_) {
            // The file could not be read at start: whatever it holds now is another's.
            const qv::ReadResult r = qv::readFileBounded(path_, limit_);
            if (r.status == qv::ReadResult::Ok) {
                theirs(r);
                break;
            }
            if (r.status == qv::ReadResult::TooLarge) {
                out.kind = Outcome::TooBig;
                break;
            }
        }
        const qv::WriteResult w = qv::writeFileAtomic(path_, bytes, known_ ? &state_ : nullptr);
        if (w.ok) {
            known_ = true;
            last_ = std::move(bytes);
            state_ = w.written;
            out.kind = Outcome::Written;
            break;
        }
        if (!w.changedOnDisk) {
            out.kind = Outcome::Failed;
            out.error = w.error;
            break;
        }
        // Another writer changed it since: what it left is taken in before ours is written.
        const qv::ReadResult r = qv::readFileBounded(path_, limit_);
        if (r.status == qv::ReadResult::Ok) {
            theirs(r);
            break;
        }
        if (r.status == qv::ReadResult::TooLarge) {
            out.kind = Outcome::TooBig;
            break;
        }
        if (r.status == qv::ReadResult::Missing) {
            state_ = qv::FileState{};  // removed by another: ours goes in its place
            continue;
        }
        out.kind = Outcome::Failed;
        out.error = r.error;
        break;
    }
    done_(std::move(out));
}
