#pragma once
// The autosave's writer: a thread of its own that encodes and writes text notes, so that
// the window is never held by the disk. It owns its jobs; each is known by its number
// (never by an address), can be cancelled before it starts, or awaited.
#include "core/file_io.h"
#include "core/line_break.h"
#include "core/versions.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace textnote {

struct WriteJob {
    std::uint64_t id = 0;
    std::string path;
    std::vector<QString> text;  // the memo's text in pieces (see KeptText)
    qv::LineBreak lineBreak = qv::LineBreak::LF;
    qv::FileState expected;      // the file as we last read or wrote it
    // Another program changed the file and the user keeps both: what the file holds now
    // is kept first in a copy beside it, then the note's text is written to it.
    bool keepTheirs = false;
    // Where earlier versions are kept (null: none): what the write replaces becomes one
    // when one is due. versionOnly: the text is kept as a version, the file not written.
    std::shared_ptr<qv::VersionStore> versions;
    bool versionOnly = false;
};

struct WriteDone {
    std::uint64_t id = 0;
    qv::WriteResult result;
    std::string copyPath;  // the copy that keeps the other program's text, when made
    double ms = 0;         // how long the write took
    bool versionKept = false;  // what it replaced is kept as a version
    std::int64_t size = 0;     // the bytes the file was to hold
    // The job's text, handed back: its pieces are shared with the memo's copy and are let
    // go on the window's thread, never on the writer's.
    std::vector<QString> text;
};

// Writes one job here and now (the exit and "刪除" write at once; the thread uses it too).
WriteDone runWrite(const WriteJob& job);

class NoteWriter {
public:
    // ready is called on the writer's thread each time a job is done; the results are
    // then fetched with take().
    explicit NoteWriter(std::function<void()> ready);
    // The jobs queued are written first: nothing typed is dropped.
    ~NoteWriter();
    NoteWriter(const NoteWriter&) = delete;
    NoteWriter& operator=(const NoteWriter&) = delete;

    // Queues the job; returns its number.
    std::uint64_t add(WriteJob job);
    // A job not started yet is dropped (its result says cancelled: not ok, ECANCELED).
    void cancel(std::uint64_t id);
    // Waits for the job and hands its result over (take() will not return it).
    WriteDone wait(std::uint64_t id);
    // The results of the jobs done since the last call.
    std::vector<WriteDone> take();
    // Jobs queued or being written.
    bool busy(std::uint64_t id) const;

private:
    void run();
    bool busyLocked(std::uint64_t id) const;
    std::function<void()> ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<WriteJob> queue_;
    std::uint64_t current_ = 0;  // the job being written
    std::map<std::uint64_t, WriteDone> finished_;
    std::uint64_t next_ = 1;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace textnote
