#pragma once
// An autosave that encodes and writes a text note on a thread of its own, so that the
// window is not held by the write of a big note. The text is taken on the window's
// thread; one write per note is in flight at a time.
#include "core/file_io.h"
#include "notes/PageInfo.h"

#include <QString>
#include <QTextBlock>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace textnote {

struct PendingWrite {
    // First the text is taken from the memo on the window's thread, a slice of lines at
    // a time between events, so that a big note never holds the window for long.
    QString taken;
    QTextBlock next;        // the first line not taken yet
    quint64 editsAtStart = 0;  // the memo is taken again when it changes meanwhile
    std::function<void()> done;
    // Then encoded and written on a thread of its own.
    std::thread thread;
    qv::WriteResult result;      // set by the thread before it calls done
    std::atomic<bool> finished{false};
    ~PendingWrite() {
        if (thread.joinable()) thread.join();
    }
};

// Starts taking the memo's text, to write it to entry.FileName. The entry must have no
// write in flight. done is called on the writing thread when the file is written (or the
// write failed).
void startWrite(PageInfo& entry, std::function<void()> done);

// Takes more of the text, for about budgetMs. Once all of it is taken the memo counts as
// unedited and the write starts; returns false while there is more to take. A memo edited
// meanwhile is taken again from its start.
bool takeMore(PageInfo& entry, int budgetMs);

// Waits for the entry's write in flight, if any. Written: what the file holds now is
// recorded. Failed: the memo counts as edited again (so that it is written again) and
// the message is returned.
QString finishWrite(PageInfo& entry);

// The entry's write in flight has ended (finishWrite will not wait).
bool writeFinished(const PageInfo& entry);

}  // namespace textnote
