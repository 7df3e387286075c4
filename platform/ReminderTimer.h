#pragma once
// A one-shot reminder. Its due time is kept on the boot-time clock, which goes on
// counting while the machine sleeps: a reminder whose time passed during a suspend
// fires as soon as the machine wakes. Intervals go up to 2^32 - 1 ms. Nothing polls:
// every reminder timer of the program waits on one kernel timer, set for the nearest,
// which wakes us once, when its time has come.
#include <QObject>

#include <cstdint>

class ReminderTimer : public QObject {
    Q_OBJECT
public:
    explicit ReminderTimer(QObject* owner);
    ~ReminderTimer() override;

    // Counts from now. An interval of 0 never fires.
    void start(std::uint32_t intervalMs);
    // Stops at once; the timer does not fire until started again.
    void stop();
    // Counts the same interval again, from now.
    void restart() { start(interval_); }

    bool isActive() const { return active_; }
    std::uint32_t interval() const { return interval_; }
    // Unique for the life of the program, never reused.
    std::uint64_t id() const { return id_; }
    // Milliseconds until it fires, -1 when stopped.
    qint64 remainingMs() const;
    // The kernel timer it waits on (shared by all), -1 when none could be made; for looking at only.
    int descriptor() const { return fd_; }
    // errno of the last failure to make or set the kernel timer, 0 when none.
    int lastError() const { return error_; }

signals:
    void timeout(ReminderTimer* self);

public:
    // Its time has come (the shared kernel timer's call).
    void onDue();

private:
    int fd_ = -1;
    qint64 dueNs_ = 0;  // on the shared clock, while active
    std::uint32_t interval_ = 0;
    bool active_ = false;
    std::uint64_t id_ = 0;
    int error_ = 0;
};
