// The one-shot timer behind every reminder: its clock, the whole unsigned 32-bit range
// of intervals, and firing exactly once.
#include "platform/ReminderTimer.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The clock of a timer descriptor, as the kernel reports it.
int clockOf(int fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("clockid:")) return line.mid(8).trimmed().toInt();
    return -1;
}

constexpr int kBootTime = 7;  // CLOCK_BOOTTIME: goes on counting while the machine sleeps

TEST(ReminderTimer, CountsOnTheClockThatRunsDuringSleep) {
    QObject owner;
    ReminderTimer t(&owner);
    ASSERT_GE(t.descriptor(), 0);
    EXPECT_EQ(clockOf(t.descriptor()), kBootTime);
}

TEST(ReminderTimer, TakesEveryIntervalUpToTheUnsigned32BitLimit) {
    const std::uint32_t intervals[] = {
        1000u,         900000u,     7200000u,
        2147483647u,   // the largest that a signed count holds
        2147483648u,   // and just past it
        4294967000u,   // 1193 h 2 min 47 s, the longest the dialog accepts
        4294967296u - 3600000u,  // the pattern of -3600000
        4294967295u,
    };
    for (std::uint32_t ms : intervals) {
        SCOPED_TRACE(ms);
        ReminderTimer t(nullptr);
        t.start(ms);
        EXPECT_TRUE(t.isActive());
        EXPECT_EQ(t.interval(), ms);
        const qint64 left = t.remainingMs();
        // Due in the future at the full distance: no wrap to a small or negative count.
        EXPECT_LE(left, qint64(ms));
        EXPECT_GT(left, std::max<qint64>(0, qint64(ms) - 60000));
    }
}

TEST(ReminderTimer, ZeroIntervalNeverRuns) {
    ReminderTimer t(nullptr);
    int fired = 0;
    QObject::connect(&t, &ReminderTimer::timeout, [&] { ++fired; });
    t.start(0);
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(t.remainingMs(), -1);
    QTest::qWait(20);
    EXPECT_EQ(fired, 0);
}

TEST(ReminderTimer, FiresOnceAndHasStoppedBeforeItTells) {
    ReminderTimer t(nullptr);
    int fired = 0;
    bool activeWhenTold = true;
    qint64 remainingWhenTold = 0;
    ReminderTimer* told = nullptr;
    QObject::connect(&t, &ReminderTimer::timeout, [&](ReminderTimer* self) {
        ++fired;
        told = self;
        activeWhenTold = self->isActive();
        remainingWhenTold = self->remainingMs();
    });
    t.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    EXPECT_EQ(told, &t);
    EXPECT_FALSE(activeWhenTold);
    EXPECT_EQ(remainingWhenTold, -1);
    QTest::qWait(30);  // many times its interval
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.isActive());
}

TEST(ReminderTimer, StoppedTimerStaysQuietAndRestartedOneFiresAgain) {
    ReminderTimer t(nullptr);
    int fired = 0;
    QObject::connect(&t, &ReminderTimer::timeout, [&](ReminderTimer* self) {
        // Started again from its own handler: fires once more, then no more.
        if (++fired == 1) self->restart();
    });
    t.start(1);
    t.stop();
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(t.remainingMs(), -1);
    QTest::qWait(30);
    EXPECT_EQ(fired, 0);

    t.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, 5000));
    QTest::qWait(30);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(t.interval(), 1u);
}

TEST(ReminderTimer, EveryTimerHasItsOwnId) {
    std::uint64_t last = 0;
    for (int i = 0; i < 3; ++i) {
        auto* t = new ReminderTimer(nullptr);
        EXPECT_GT(t->id(), last);
        last = t->id();
        delete t;  // a new one in the same storage still gets a new id
    }
}

// Open descriptors of this process now.
int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

TEST(ReminderTimer, ThousandsShareOneKernelTimerAndFireNearestFirst) {
    ReminderTimer first(nullptr);  // the shared kernel timer exists from now on
    const int before = openDescriptors();
    std::vector<std::unique_ptr<ReminderTimer>> many;
    QList<int> order;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(std::make_unique<ReminderTimer>(nullptr));
        // The later made, the sooner due (200 ms down to 50 ms) for the last few; the rest wait an hour.
        const bool soon = i >= 4995;
        QObject::connect(many.back().get(), &ReminderTimer::timeout, [&order, i](ReminderTimer*) { order << i; });
        many.back()->start(soon ? std::uint32_t(50 + (4999 - i) * 40) : 3600000u);
    }
    EXPECT_EQ(openDescriptors(), before) << "every one waits on the same kernel timer";
    EXPECT_EQ(many.front()->descriptor(), first.descriptor());
    // The one due soonest, cancelled, never fires; the others come nearest first.
    many[4999]->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(order, (QList<int>{4998, 4997, 4996, 4995}));
    EXPECT_TRUE(many[0]->isActive());
    EXPECT_GT(many[0]->remainingMs(), 3500000);
    many.clear();  // released while waiting: nothing left behind that fires
    QTest::qWait(50);
    EXPECT_EQ(order.size(), 4);
}

}  // namespace
