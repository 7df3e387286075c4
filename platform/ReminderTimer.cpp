// A one-shot reminder timer on the boot-time clock (a timerfd), which counts on through a suspend.
#include "platform/ReminderTimer.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
std::atomic<std::uint64_t> nextId{1};
}

ReminderTimer::ReminderTimer(QObject* owner) : QObject(owner), id_(nextId++) {
    fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) error_ = errno;
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        notifier_->setEnabled(false);
        connect(notifier_, &QSocketNotifier::activated, this, &ReminderTimer::onReadable);
    }
}

ReminderTimer::~ReminderTimer() {
    if (notifier_) notifier_->setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
}

void ReminderTimer::start(std::uint32_t intervalMs) {
    interval_ = intervalMs;
    stop();
    if (intervalMs == 0 || fd_ < 0) return;
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(intervalMs / 1000u);
    due.it_value.tv_nsec = static_cast<long>(intervalMs % 1000u) * 1000000L;
    if (::timerfd_settime(fd_, 0, &due, nullptr) != 0) {
        error_ = errno;
        return;
    }
    error_ = 0;
    active_ = true;
    notifier_->setEnabled(true);
}

void ReminderTimer::stop() {
    active_ = false;
    if (fd_ < 0) return;
    itimerspec off{};
    ::timerfd_settime(fd_, 0, &off, nullptr);
    std::uint64_t expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) > 0) {
    }
    if (notifier_) notifier_->setEnabled(false);
}

qint64 ReminderTimer::remainingMs() const {
    if (!active_ || fd_ < 0) return -1;
    itimerspec now{};
    if (::timerfd_gettime(fd_, &now) != 0) return -1;
    return qint64(now.it_value.tv_sec) * 1000 + now.it_value.tv_nsec / 1000000;
}

void ReminderTimer::onReadable() {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    if (!active_) return;
    // One shot: it is stopped before anyone hears of it, so it can never fire twice.
    active_ = false;
    notifier_->setEnabled(false);
    emit timeout(this);
}
