#pragma once
// Writes the reminders file on a thread of its own, so that a change among many kept
// reminders does not hold the window while the file is written and synced. Only the
// newest text waits: a change made while a write is on its way replaces the one not
// yet begun. The file is replaced only while it is as we last read or wrote it, looked
// at the moment it is replaced; otherwise what another writer left is handed back, and
// the writes made before that are dropped (they would have gone over it).
#include "core/file_io.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class ReminderWriter {
public:
    struct Outcome {
        enum Kind { Written, Failed, TheirsFound, TooBig };
        Kind kind = Written;
        int error = 0;          // Failed: errno
        std::string theirs;     // TheirsFound: the file as another writer left it
        std::string base;       // TheirsFound: the file as we had last left it
        bool baseKnown = false; // false: we had not read it, everything in it is theirs
    };
    // Called on the writer's thread, once per write tried.
    using Done = std::function<void(Outcome)>;

    ReminderWriter(std::string path, std::size_t limit, Done done);
    ~ReminderWriter();  // the write waiting is written first
    ReminderWriter(const ReminderWriter&) = delete;
    ReminderWriter& operator=(const ReminderWriter&) = delete;

    // What the file is as we read it (before any write): bytes and state, or missing.
    void know(const std::string& bytes, const qv::FileState& state);
    void knowMissing();
    // The whole file as it is to be; epoch: how many TheirsFound the caller has taken in.
    void write(std::string bytes, std::uint64_t epoch);
    // Until nothing waits and nothing is being written (every Done called).
    void wait();
    bool idle();

private:
    void run();
    void writeOne(std::string bytes);

    const std::string path_;
    const std::size_t limit_;
    Done done_;
    std::mutex lock_;
    std::condition_variable wake_, quiet_;
    std::optional<std::pair<std::string, std::uint64_t>> waiting_;
    bool busy_ = false;
    bool stop_ = false;
    // The writer's own, on its thread (set by know() before the first write).
    std::uint64_t epoch_ = 0;
    bool known_ = false;
    std::string last_;      // the file as we last read or wrote it
    qv::FileState state_;   // and its state then
    std::thread thread_;
};
