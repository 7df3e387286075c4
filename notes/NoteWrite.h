#pragma once
// An autosave that encodes and writes a text note on a thread of its own, so that the
// window is not held by the write of a big note. The text is taken on the window's
// thread; one write per note is in flight at a time.
#include "core/file_io.h"
#include "notes/PageInfo.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace textnote {

struct PendingWrite {
    std::thread thread;
    qv::WriteResult result;      // set by the thread before it calls done
    std::atomic<bool> finished{false};
    ~PendingWrite() {
        if (thread.joinable()) thread.join();
    }
};

// Takes the memo's text and starts writing it to entry.FileName; the memo counts as
// unedited from now on. done is called on the writing thread when the file is written
// (or the write failed). The entry must have no write in flight.
void startWrite(PageInfo& entry, std::function<void()> done);

// Waits for the entry's write in flight, if any. Written: what the file holds now is
// recorded. Failed: the memo counts as edited again (so that it is written again) and
// the message is returned.
QString finishWrite(PageInfo& entry);

// The entry's write in flight has ended (finishWrite will not wait).
bool writeFinished(const PageInfo& entry);

}  // namespace textnote
