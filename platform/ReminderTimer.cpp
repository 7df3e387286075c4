// One-shot reminder timers on the boot-time clock, which counts on through a suspend. All
// of them share one kernel timer (a timerfd), armed for the nearest due time: their
// number costs no descriptor and no wake-up.
#include "platform/ReminderTimer.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cerrno>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

std::atomic<std::uint64_t> nextId{1};

// The one kernel timer and the due times of every running reminder timer.
class SharedClock : public QObject {
public:
    static SharedClock& get() {
        // Never destroyed: its descriptor lives as long as the program.
        static SharedClock* clock = new SharedClock;
        return *clock;
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

    qint64 nowNs() const {
        timespec ts{};
        ::clock_gettime(clockId_, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // False (errno in error()) when the kernel timer could not be set.
    bool add(qint64 dueNs, ReminderTimer* timer) {
        const auto it = due_.insert({dueNs, timer}).first;
        // The kernel timer is set again only when this one is the nearest now.
        return it == due_.begin() ? arm() : true;
    }
    void remove(qint64 dueNs, ReminderTimer* timer) {
        if (due_.erase({dueNs, timer}) && (due_.empty() || dueNs < due_.begin()->first)) arm();
    }

    // Called back when the timer's time has come.
    std::function<void(ReminderTimer*)> fire;

private:
    SharedClock() {
        fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0) {
            clockId_ = CLOCK_MONOTONIC;
            fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        }
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SharedClock::onReadable);
    }

    // Set for the nearest due time, or off when none is waiting.
    bool arm() {
        if (fd_ < 0) return false;
        itimerspec at{};
        if (!due_.empty()) {
            const qint64 ns = std::max<qint64>(due_.begin()->first, 1);
            at.it_value.tv_sec = time_t(ns / 1000000000);
            at.it_value.tv_nsec = long(ns % 1000000000);
        }
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
            error_ = errno;
            return false;
        }
        return true;
    }

    void onReadable() {
        std::uint64_t expirations = 0;
        while (::read(fd_, &expirations, sizeof expirations) > 0) {
        }
        // Every timer whose time has come leaves the list before any is told, and the
        // kernel timer is set for the next: a timer told here may well run a loop of its
        // own (a question), in which the next ones fire.
        const qint64 now = nowNs();
        std::vector<QPointer<ReminderTimer>> dueNow;
        while (!due_.empty() && due_.begin()->first <= now) {
            dueNow.emplace_back(due_.begin()->second);
            due_.erase(due_.begin());
        }
        arm();
        for (const QPointer<ReminderTimer>& t : dueNow)
            if (t && fire) fire(t);
    }

    int fd_ = -1;
    clockid_t clockId_ = CLOCK_BOOTTIME;
    int error_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::set<std::pair<qint64, ReminderTimer*>> due_;
};

}  // namespace

ReminderTimer::ReminderTimer(QObject* owner) : QObject(owner), id_(nextId++) {
    SharedClock& clock = SharedClock::get();
    if (!clock.fire) clock.fire = [](ReminderTimer* t) { t->onDue(); };
    fd_ = clock.fd();
    if (fd_ < 0) error_ = clock.error();
}

ReminderTimer::~ReminderTimer() {
    if (active_) SharedClock::get().remove(dueNs_, this);
}

void ReminderTimer::start(std::uint32_t intervalMs) {
    interval_ = intervalMs;
    stop();
    if (intervalMs == 0 || fd_ < 0) return;
    SharedClock& clock = SharedClock::get();
    dueNs_ = clock.nowNs() + qint64(intervalMs) * 1000000;
    if (!clock.add(dueNs_, this)) {
        clock.remove(dueNs_, this);
        error_ = clock.error();
        return;
    }
    error_ = 0;
    active_ = true;
}

void ReminderTimer::stop() {
    if (!active_) return;
    active_ = false;
    SharedClock::get().remove(dueNs_, this);
}

qint64 ReminderTimer::remainingMs() const {
    if (!active_) return -1;
    const qint64 left = dueNs_ - SharedClock::get().nowNs();
    return left <= 0 ? 0 : (left + 999999) / 1000000;
}

void ReminderTimer::onDue() {
    // Started again meanwhile (by the handler of one that fired with it): not yet.
    if (!active_ || dueNs_ > SharedClock::get().nowNs()) return;
    // One shot: it is stopped before anyone hears of it, so it can never fire twice.
    active_ = false;
    emit timeout(this);
}
