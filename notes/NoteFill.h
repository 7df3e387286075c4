#pragma once
// A big text note's file put into its memo without holding the window: read and decoded
// on a thread of its own, then added to the memo a slice at a time between events. Until
// the last slice is in, the memo is read-only and says 「讀取中…」, and the note counts as
// unedited: nothing is written back from a memo that is half full, and nothing can be
// typed into it. The slices are kept as the note's copy for the autosave, so the text is
// held once by the memo and once by that copy, as for any note shown.
#include "core/file_io.h"
#include "core/line_break.h"

#include <QObject>
#include <QString>

class QTimer;

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct PageInfo;

namespace textnote {

// Files up to this size are read into their memo at once, as it is made (a few
// milliseconds); bigger ones are filled by a NoteFill.
constexpr qint64 kFillAtOnceBytes = 256 * 1024;

// Whether the file is big enough to be filled in slices.
bool fillsInSlices(const QString& path);

class NoteFill : public QObject {
    Q_OBJECT
public:
    // error: why the file could not be read or shown ("" when it was); called once the
    // memo is full or the read failed, never after the fill was stopped.
    using Done = std::function<void(const QString& error)>;
    NoteFill(PageInfo& entry, Done done, QObject* parent);
    ~NoteFill() override;  // the read stopped and awaited

    // Starts the read (once; later calls do nothing).
    void start();
    bool started() const { return started_; }
    // No more slices, no call of done: the note's record or memo is going.
    void stop();

    // The record's hold on a fill: stopped at once, deleted from the event loop.
    static std::shared_ptr<NoteFill> make(PageInfo& entry, Done done, QObject* parent);

private:
    void read(std::string localPath);  // on the fill's thread
    void readDone();
    void step();
    void finish();

    PageInfo* entry_;
    QString path_;
    Done done_;
    bool started_ = false;
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    // What the thread read, taken over once readDone runs on the window's thread.
    qv::ReadResult result_;
    qv::LineBreak lineBreak_ = qv::LineBreak::LF;
    bool clean_ = true;
    std::vector<QString> pieces_;  // the text as the file holds it, in slices
    std::size_t next_ = 0;         // the next slice to put into the memo
    QTimer* timer_ = nullptr;      // the next step, when the window is idle
};

}  // namespace textnote
