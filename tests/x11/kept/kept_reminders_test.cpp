// Reminders that outlive the program, through the real program: set from the popup
// menu and the custom-time dialog with the keyboard, the program killed or closed and
// started again, a note deleted, reminders cancelled from the submenu. Each test has
// an X server and a window manager of its own, so that the tests (which mostly wait
// for reminders to come due) run side by side.
#include "core/reminder_file.h"
#include "x11/OwnDisplay.h"
#include "x11/XTools.h"
#include "support/Needs.h"
#include "support/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>

namespace {

const QRect kCorner(1180, 25, 100, 50);
const QRect kOpen(1005, 25, 275, 435);
const QRect kCentred(502, 294, 275, 435);  // on the 1280 x 1024 screen
const QPoint kAway(300, 900);              // outside the strip wherever it is

int darkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
        }
    return n;
}

std::string describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class KeptReminders : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QUORVANE_TEST_DISPLAY"))
            GTEST_SKIP() << "no X server tools (run through scripts/test.sh)";
        // An X server and a window manager for this test alone.
        QString why;
        ASSERT_TRUE(display.start(&why)) << "no X server of our own: " << why.toStdString();
        qputenv("DISPLAY", display.name.toUtf8());                // for the X tools
        qputenv("QUORVANE_TEST_DISPLAY", display.name.toUtf8());  // for the program
        // Two text notes: 工作, empty, and 購物清單, whose memo is full of writing.
        QByteArray lines;
        for (int i = 0; i < 40; ++i) lines += "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n";
        write(prog.path("work.txt"), "");
        write(prog.path("list.txt"), lines);
        write(prog.registry(), QString("[工作]\nComponent=1\nFileName=%1\n[購物清單]\nComponent=1\nFileName=%2\n")
                                   .arg(prog.path("work.txt"), prog.path("list.txt"))
                                   .toUtf8());
        xt::xdo({"mousemove", QString::number(kAway.x()), QString::number(kAway.y())});
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QString keptFile() const { return prog.path("quorvane.reminders"); }
    std::vector<qv::StoredReminder> kept() const {
        QFile f(keptFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return qv::parseReminderFile(f.readAll().toStdString()).entries;
    }
    // The program writes the file on a thread of its own, a moment after the change.
    bool keptBecomes(const std::vector<std::string>& names) const {
        return xt::waitFor([&] { return keptNames() == names; }, 5000);
    }
    std::vector<std::string> keptNames() const {
        std::vector<std::string> out;
        for (const qv::StoredReminder& e : kept()) out.push_back(e.note);
        return out;
    }

    // Starts the program and waits for its tab in the corner.
    void start() {
        proc = prog.start();
        ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    }
    QRect stripAt() const {
        const std::optional<QString> id = xt::stripWindow(proc->processId());
        return id ? xt::geometry(*id) : QRect();
    }
    void openStrip() {
        xt::moveTo(QPoint(kCorner.left() - 40, kCorner.top() + 20), QPoint(kCorner.left() + 30, kCorner.top() + 20));
        ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kOpen; })) << describe(stripAt());
    }
    // The tab of 工作, the first.
    void selectWork() {
        xt::moveTo(QPoint(kOpen.left() + 95, kOpen.top() + 64), QPoint(kOpen.left() + 30, kOpen.top() + 64), 4);
        xt::xdo({"click", "1"});
        QThread::msleep(300);
    }
    // The tab of 購物清單, second after 工作.
    void selectShoppingList() {
        xt::moveTo(QPoint(kOpen.left() + 30, kOpen.top() + 20), QPoint(kOpen.left() + 95, kOpen.top() + 64), 4);
        xt::xdo({"click", "1"});
        QThread::msleep(300);
    }
    // The popup menu on the strip's bare surface, below the notes.
    void popupMenu() {
        const QPoint bare(kOpen.left() + 100, kOpen.top() + 424);
        xt::moveTo(QPoint(kOpen.left() + 100, kOpen.top() + 200), bare, 5);
        xt::xdo({"click", "3"});
        QThread::msleep(400);
    }
    void keys(const QStringList& names) {
        for (const QString& k : names) {
            xt::xdo({"key", k});
            QThread::msleep(120);
        }
    }
    // 增加時間提示, then 0 h 0 min `seconds` s, all from the keyboard.
    void remindIn(int seconds) {
        popupMenu();
        keys(xt::menuKeys("增加時間提示", {"Return"}));
        ASSERT_TRUE(xt::waitFor([] {
            return xt::tool("xdotool", {"getactivewindow", "getwindowname"}).startsWith("Form2");
        })) << "the custom-time dialog did not come up";
        QThread::msleep(200);
        xt::xdo({"type", "0"});
        keys({"Return"});
        xt::xdo({"type", "0"});
        keys({"Return"});
        xt::xdo({"type", QString::number(seconds)});
        keys({"Return", "Return"});
        ASSERT_TRUE(xt::waitFor([] {
            return xt::tool("xdotool", {"search", "--onlyvisible", "--name", "^Form2"}).trimmed().isEmpty();
        })) << "the custom-time dialog stayed";
        sinceSet.start();
    }
    // A fresh start, then a reminder on 購物清單.
    void startAndRemindShoppingListIn(int seconds) {
        start();
        openStrip();
        selectShoppingList();
        remindIn(seconds);
    }
    // Waits until ms have passed since the last reminder was set.
    void untilSinceSet(qint64 ms) const { QThread::msleep(std::max<qint64>(0, ms - sinceSet.elapsed())); }
    // 取消時間提示's first entry: the nearest reminder.
    void cancelNearest() {
        popupMenu();
        keys(xt::menuKeys("取消時間提示", {"Right", "Return"}));
        QThread::msleep(300);
    }
    // A reminder brought the strip to the middle of the screen.
    bool centred() const { return stripAt() == kCentred; }
    bool waitCentred(int ms) const { return xt::waitFor([&] { return centred(); }, ms); }
    // The note in front is 購物清單 (its writing fills the memo), not the empty 工作.
    bool shoppingListInFront() const {
        const QRect s = stripAt();
        const int dark = darkPixels(xt::grab(QRect(s.left() + 10, s.top() + 100, 200, 250)));
        std::cout << "dark pixels in the memo: " << dark << "\n";
        return dark > 1500;
    }
    // A move over the centred strip sends it back to its corner.
    void backToCorner() {
        xt::moveTo(QPoint(kCentred.left() + 60, kCentred.top() + 424), QPoint(kCentred.left() + 120, kCentred.top() + 424), 6);
        ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; })) << describe(stripAt());
        xt::moveTo(QPoint(kCentred.left() + 120, kCentred.top() + 424), kAway, 4);
    }
    void away() { xt::moveTo(QPoint(kOpen.left() + 100, kOpen.top() + 424), kAway, 4); }
    // "X": notes written, the program ends as the user closes it.
    void closeProgram() {
        ::kill(pid_t(proc->processId()), SIGTERM);
        ASSERT_TRUE(proc->waitForFinished(10000));
        ASSERT_EQ(proc->exitCode(), 0);
    }

    xt::OwnDisplay display;
    xt::Program prog;
    QProcess* proc = nullptr;
    QElapsedTimer sinceSet;  // since the last reminder was set
};

TEST_F(KeptReminders, KilledAndStartedAgainItFiresWhenItWasDueWithItsNoteInFront) {
    startAndRemindShoppingListIn(20);
    ASSERT_TRUE(keptBecomes({"購物清單"})) << keptNames().size();
    away();
    QThread::msleep(2000);
    ::kill(pid_t(proc->processId()), SIGKILL);
    ASSERT_TRUE(proc->waitForFinished(5000));
    start();  // at once; 工作 is in front again
    openStrip();
    EXPECT_FALSE(shoppingListInFront()) << "工作 shows no writing";
    away();
    ASSERT_TRUE(waitCentred(40000)) << "it never fired; " << describe(stripAt());
    const qint64 firedAfter = sinceSet.elapsed();
    std::cout << "fired " << firedAfter << " ms after it was set (due after 20000)\n";
    EXPECT_GE(firedAfter, 19000) << "the time left, not less";
    EXPECT_TRUE(shoppingListInFront());
    EXPECT_TRUE(xt::waitFor([&] { return kept().empty(); }, 3000)) << kept().size();
}

TEST_F(KeptReminders, DueWhileTheProgramWasClosedItFiresRightAfterStartOnce) {
    startAndRemindShoppingListIn(8);
    away();
    closeProgram();
    ASSERT_EQ(keptNames(), std::vector<std::string>{"購物清單"});
    untilSinceSet(12000);
    start();
    ASSERT_TRUE(waitCentred(10000)) << describe(stripAt());
    EXPECT_TRUE(shoppingListInFront());
    EXPECT_TRUE(xt::waitFor([&] { return kept().empty(); }, 3000)) << kept().size();
    backToCorner();
    QThread::msleep(3000);
    EXPECT_EQ(stripAt(), kCorner) << "once only";
}

TEST_F(KeptReminders, AReminderOfADeletedNoteNeverFiresAlsoAfterARestart) {
    startAndRemindShoppingListIn(6);
    ASSERT_TRUE(keptBecomes({"購物清單"})) << keptNames().size();
    // 刪除, then OK in the question.
    xt::moveTo(QPoint(kOpen.left() + 100, kOpen.top() + 424), QPoint(kOpen.left() + 72, kOpen.top() + 32), 5);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] {
        return xt::tool("xdotool", {"getactivewindow", "getwindowname"}).trimmed() == "刪除note";
    })) << "no question";
    keys({"Return"});
    ASSERT_TRUE(xt::waitFor([&] { return !xt::tool("cat", {prog.registry()}).contains("購物清單"); }));
    EXPECT_TRUE(keptBecomes({})) << keptNames().size();
    away();
    untilSinceSet(7500);
    EXPECT_NE(stripAt(), kCentred);
    closeProgram();
    start();
    QThread::msleep(2500);
    EXPECT_EQ(stripAt(), kCorner) << "not after a restart either";
}

TEST_F(KeptReminders, TwoRemindersOnOneNoteBothLast) {
    startAndRemindShoppingListIn(12);
    remindIn(14);
    ASSERT_TRUE(keptBecomes({"購物清單", "購物清單"})) << keptNames().size();
    away();
    closeProgram();
    start();
    // Each brings the note to the front.
    ASSERT_TRUE(waitCentred(20000)) << "the first never fired";
    // The strip is centred first, the file written just after it.
    ASSERT_TRUE(xt::waitFor([&] { return kept().size() == 1u; }, 3000)) << kept().size();
    EXPECT_TRUE(shoppingListInFront());
    backToCorner();
    ASSERT_TRUE(waitCentred(20000)) << "the second never fired";
    EXPECT_TRUE(shoppingListInFront());
    EXPECT_TRUE(xt::waitFor([&] { return kept().empty(); }, 3000)) << kept().size();
}

TEST_F(KeptReminders, TheSubmenuListsThePendingOnesAndCancelsOneAlsoAfterARestart) {
    start();
    openStrip();
    remindIn(60);  // on 工作
    selectShoppingList();
    remindIn(6);
    ASSERT_TRUE(keptBecomes({"工作", "購物清單"})) << keptNames().size();
    // The nearest first: its first entry is 購物清單's.
    cancelNearest();
    ASSERT_TRUE(xt::waitFor([&] { return keptNames() == std::vector<std::string>{"工作"}; })) << keptNames().size();
    away();
    untilSinceSet(7500);
    EXPECT_NE(stripAt(), kCentred) << "cancelled, yet it fired";
    closeProgram();
    start();
    openStrip();
    EXPECT_EQ(keptNames(), std::vector<std::string>{"工作"});
    // After the restart the list holds 工作's alone: its entry cancels it.
    cancelNearest();
    ASSERT_TRUE(xt::waitFor([&] { return kept().empty(); }));
    away();
    closeProgram();
    start();
    QThread::msleep(2000);
    EXPECT_EQ(stripAt(), kCorner);
    EXPECT_TRUE(kept().empty());
}


// ---- the notifications, read from a private session bus --------------------------------

// A notification service of the desktop (xfce4-notifyd) on a bus of the test's own, and
// dbus-monitor writing down every call made to it.
class NotifiedReminders : public KeptReminders {
protected:
    void SetUp() override {
        KeptReminders::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Installed under the machine's own library folder, not on the PATH.
        QString notifyd;
        QStringList libs = QDir("/usr/lib").entryList({"*-linux-gnu*"}, QDir::Dirs);
        libs << QString(".");
        for (const QString& lib : libs)
            if (QFileInfo(QString("/usr/lib/%1/xfce4/notifyd/xfce4-notifyd").arg(lib)).isExecutable())
                notifyd = QString("/usr/lib/%1/xfce4/notifyd/xfce4-notifyd").arg(lib);
        if (notifyd.isEmpty()) SKIP_FOR_WANT_OF("xfce4-notifyd (xfce4-notifyd)");
        if (QStandardPaths::findExecutable("dbus-monitor").isEmpty()) SKIP_FOR_WANT_OF("dbus-monitor (dbus-bin)");
        ASSERT_TRUE(bus.up()) << "no dbus-daemon";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.name);
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        env.insert("XDG_RUNTIME_DIR", prog.runtime());
        env.remove("QT_QPA_PLATFORM");
        monitor.setProcessEnvironment(env);
        monitor.start("dbus-monitor", {"--address", bus.address});
        ASSERT_TRUE(monitor.waitForStarted(5000));
        service.setProcessEnvironment(env);
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(notifyd, {});
        ASSERT_TRUE(service.waitForStarted(5000));
        QDBusConnection c = bus.connect("probe");
        ASSERT_TRUE(spinUntil([&] { return c.interface()->isServiceRegistered("org.freedesktop.Notifications"); },
                              20000))
            << "xfce4-notifyd did not take its name: " << service.readAll().toStdString();
    }
    void TearDown() override {
        for (QProcess* p : {&service, &monitor}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
    void startOnBus() {
        proc = prog.start({{"DBUS_SESSION_BUS_ADDRESS", bus.address}});
        ASSERT_TRUE(xt::waitFor([&] { return stripAt().isValid(); }, 20000));
    }

    // The body of every Notify call so far, and how many CloseNotification calls went by.
    struct Seen {
        QStringList bodies;
        int closed = 0;
    };
    Seen seen() {
        // Read from the pipe now: nothing runs an event loop here that would.
        while (monitor.waitForReadyRead(30)) monitorOut += monitor.readAllStandardOutput();
        monitorOut += monitor.readAllStandardOutput();
        Seen out;
        int strings = -1;  // the string arguments of the Notify call being read
        for (const QByteArray& raw : monitorOut.split('\n')) {
            const QString l = QString::fromUtf8(raw);
            if (l.startsWith("method call")) {
                strings = l.contains("member=Notify") ? 0 : -1;
                if (l.contains("member=CloseNotification")) ++out.closed;
                continue;
            }
            // app_name, app_icon, summary, then the body; the actions come indented deeper.
            if (strings >= 0 && l.startsWith("   string \"")) {
                if (++strings == 4) out.bodies << l.mid(11, l.size() - 12);
            }
        }
        return out;
    }
    QStringList bodies() { return seen().bodies; }
    bool waitBodies(int n, int ms) {
        const bool met = xt::waitFor([&] { return bodies().size() >= n; }, ms);
        if (!met) std::cerr << "dbus-monitor saw:\n" << monitorOut.toStdString() << std::endl;
        return met;
    }

    // The program's windows that the window manager shows, other than the strip: its notices.
    QStringList otherWindows() const {
        const std::optional<QString> strip = xt::stripWindow(proc->processId());
        QStringList out;
        for (const QString& id : xt::tool("xdotool", {"search", "--onlyvisible", "--pid",
                                                      QString::number(proc->processId()), "--name", "^Form1$"})
                                     .split('\n', Qt::SkipEmptyParts))
            if ((!strip || id != *strip) && stackingIndex(id) >= 0) out << id;
        return out;
    }
    // Where a window stands in the window manager's stacking, bottom first; -1 when not listed.
    static int stackingIndex(const QString& id) {
        const QString list = xt::tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        const QStringList ids = list.section('#', 1).split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < ids.size(); ++i)
            if (ids[i].trimmed().toULongLong(nullptr, 16) == id.toULongLong()) return i;
        return -1;
    }
    static QString utc(qint64 msFromNow) {
        return QString::fromStdString(qv::formatUtc(QDateTime::currentMSecsSinceEpoch() + msFromNow));
    }

    PrivateBus bus;
    QProcess service, monitor;
    QByteArray monitorOut;
};

TEST_F(NotifiedReminders, MissedRemindersWhileTheDamagedFilesNoticeIsUpAreEachNotifiedByNameBelowTheNotice) {
    // One line that is no reminder, a reminder of a note that is gone, and three missed
    // ones: 工作 first, then 購物清單 twice.
    write(keptFile(), QString("quorvane-reminders 1\n"
                              "這一行不是時間提示\n"
                              "%1 60000 已刪除的筆記\n"
                              "%2 60000 工作\n"
                              "%3 60000 購物清單\n"
                              "%4 90000 購物清單\n")
                          .arg(utc(60000), utc(-600000), utc(-300000), utc(-200000))
                          .toUtf8());
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return !otherWindows().isEmpty(); }, 10000)) << "no notice at start";
    const QString notice = otherWindows().first();
    // Every missed one is told while the notice is still up, each naming its note.
    ASSERT_TRUE(waitBodies(3, 15000)) << bodies().join('|').toStdString();
    QThread::msleep(1500);
    const QStringList b = bodies();
    ASSERT_EQ(b.size(), 3) << b.join('|').toStdString();
    EXPECT_TRUE(b[0].startsWith("「工作」的提醒時間到了（原定 ")) << b[0].toStdString();
    EXPECT_TRUE(b[1].startsWith("「購物清單」的提醒時間到了（原定 ")) << b[1].toStdString();
    EXPECT_TRUE(b[2].startsWith("「購物清單」的提醒時間到了（原定 ")) << b[2].toStdString();
    EXPECT_EQ(otherWindows(), QStringList{notice}) << "one notice, and no second one";
    EXPECT_EQ(stripAt(), kCentred);
    // The notice stays above the strip that came to the middle over it.
    const std::optional<QString> strip = xt::stripWindow(proc->processId());
    ASSERT_TRUE(strip);
    EXPECT_GT(stackingIndex(notice), stackingIndex(*strip));
    xt::tool("import", {"-window", "root", prog.path("notice-over-strip.png")});
    if (!qEnvironmentVariableIsEmpty("QUORVANE_SHOT_DIR"))
        QFile::copy(prog.path("notice-over-strip.png"), qEnvironmentVariable("QUORVANE_SHOT_DIR") + "/notice-over-strip.png");
    // The fired ones are spent, the rest of the file is not: the line we could not read stays.
    const QString file = QString::fromUtf8(xt::tool("cat", {keptFile()}).toUtf8());
    EXPECT_TRUE(file.contains("這一行不是時間提示")) << file.toStdString();
    EXPECT_TRUE(kept().empty());
    xt::xdo({"windowactivate", "--sync", notice});
    keys({"Return"});
    ASSERT_TRUE(xt::waitFor([&] { return otherWindows().isEmpty(); })) << "the notice stayed";
    EXPECT_TRUE(shoppingListInFront()) << "the last one's note in front";
    QThread::msleep(1500);
    EXPECT_EQ(bodies().size(), 3) << "each once";
}

TEST_F(NotifiedReminders, AHandEditMadeWhileTheProgramRunsIsKeptWhenItWritesTheFile) {
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    openStrip();
    selectShoppingList();
    remindIn(600);
    ASSERT_TRUE(keptBecomes({"購物清單"})) << keptNames().size();
    // Then another program appends a reminder of 工作 and a line of its own.
    {
        QFile f(keptFile());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write((utc(3600000) + " 3600000 工作\n# 我自己加的\n").toUtf8());
    }
    remindIn(3600);  // on 購物清單: the file is written again
    ASSERT_TRUE(xt::waitFor([&] { return keptNames().size() == 3; })) << keptNames().size();
    std::vector<std::string> names = keptNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"工作", "購物清單", "購物清單"}));
    EXPECT_TRUE(xt::tool("cat", {keptFile()}).contains("# 我自己加的"));
    // And it is one of the program's own now: listed in 取消時間提示, nearest first (購物清單's
    // ten minutes, then 工作's hour): its second entry cancels it.
    popupMenu();
    keys(xt::menuKeys("取消時間提示", {"Right", "Down", "Return"}));
    ASSERT_TRUE(xt::waitFor([&] { return keptNames() == std::vector<std::string>{"購物清單", "購物清單"}; }))
        << keptNames().size();
    EXPECT_TRUE(xt::tool("cat", {keptFile()}).contains("# 我自己加的"));
}

TEST_F(NotifiedReminders, TwoRemindersOnOneNoteEachNameItAndOnceSeenTheirNotificationsLeaveTheCorner) {
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    openStrip();
    selectShoppingList();
    remindIn(8);
    remindIn(14);
    selectWork();
    away();
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(waitBodies(n, 30000)) << bodies().join('|').toStdString();
        EXPECT_TRUE(waitCentred(3000));
        EXPECT_EQ(bodies().value(n - 1), "「購物清單」的提醒時間到了");
        EXPECT_TRUE(shoppingListInFront());
        backToCorner();
        // Seen: its notification is closed, and nothing covers the corner tab any more.
        EXPECT_TRUE(xt::waitFor([&] { return seen().closed >= n; }, 5000)) << seen().closed;
        if (n == 1) {
            // 工作 in front again, so that the second shows it brings its note forward too.
            openStrip();
            selectWork();
            away();
        }
    }
    QThread::msleep(1000);
    EXPECT_EQ(bodies().size(), 2);
    openStrip();  // the tab opens under the pointer
}

}  // namespace

namespace {

// The notification service's own windows (its bubbles) that are on the screen now.
QStringList bubbles() {
    return xt::tool("xdotool", {"search", "--onlyvisible", "--class", "xfce4-notifyd"}).split('\n', Qt::SkipEmptyParts);
}

// Clicks one of the bubble's buttons: 「開啟」 on the left, 「10 分鐘後再提醒」 on the right. The
// pointer jumps there, crossing nothing (a move over the centred strip sends it back).
void clickBubbleButton(const QString& bubble, bool right) {
    const QRect g = xt::geometry(bubble);
    const QPoint at(g.left() + g.width() * (right ? 73 : 27) / 100, g.bottom() - 32);
    xt::xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(300);
    xt::xdo({"click", "1"});
}

TEST_F(NotifiedReminders, OpenOnTheNotificationGivesTheRemindedNoteTheKeyboard) {
    // Kept from the last run, due a few seconds after this start; the user is in another
    // program, which has the keyboard when 開啟 is clicked.
    write(keptFile(), QString("quorvane-reminders 1\n%1 600000 購物清單\n").arg(utc(15000)).toUtf8());
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.name);
    other.setProcessEnvironment(env);
    other.start("xev", {"-geometry", "300x200+50+50", "-name", "other-program"});
    ASSERT_TRUE(other.waitForStarted(5000));
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    // The strip was used a moment before: 刪除 pressed and its question answered 取消.
    openStrip();
    xt::moveTo(QPoint(kOpen.left() + 100, kOpen.top() + 424), QPoint(kOpen.left() + 72, kOpen.top() + 32), 5);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "刪除note"; })) << "no question";
    keys({"Escape"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << xt::focusedName().toStdString();
    away();
    QString otherId;
    ASSERT_TRUE(xt::waitFor([&] {
        otherId = xt::tool("xdotool", {"search", "--onlyvisible", "--name", "^other-program$"}).section('\n', 0, 0).trimmed();
        return !otherId.isEmpty();
    }, 10000)) << "no other program";
    xt::xdo({"windowactivate", "--sync", otherId});
    xt::xdo({"mousemove", "150", "150"});
    xt::xdo({"click", "1"});
    xt::xdo({"type", "--delay", "60", "elsewhere"});
    ASSERT_TRUE(waitBodies(1, 20000));
    ASSERT_TRUE(waitCentred(3000));
    ASSERT_TRUE(xt::waitFor([&] { return !bubbles().isEmpty(); }, 5000)) << "no bubble";
    QThread::msleep(500);
    clickBubbleButton(bubbles().first(), /*right=*/false);  // 開啟
    ASSERT_TRUE(xt::waitFor([&] { return xt::focusedName() == "Form1"; }, 5000))
        << "the keyboard is on " << xt::focusedName().toStdString();
    EXPECT_TRUE(shoppingListInFront());
    xt::xdo({"type", "--delay", "60", "bread and milk"});
    QThread::msleep(500);
    EXPECT_EQ(xt::focusedName(), "Form1") << "a question came up: the keys went onto a button";
    // Into its memo: written to its file by the autosave.
    EXPECT_TRUE(xt::waitFor([&] { return xt::readAll(prog.path("list.txt")).contains("bread"); }, 8000))
        << "typing did not reach 購物清單";
    EXPECT_EQ(xt::readAll(prog.path("work.txt")), "");
    other.kill();
    other.waitForFinished(3000);
}

TEST_F(NotifiedReminders, PutOffOnTheNotificationIsKeptThroughAKillAndFiresAndTheMenuPutsItOffAgain) {
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    openStrip();
    selectShoppingList();
    remindIn(4);
    selectWork();
    away();
    ASSERT_TRUE(waitBodies(1, 20000));
    ASSERT_TRUE(waitCentred(3000));
    ASSERT_TRUE(xt::waitFor([&] { return kept().empty(); }, 3000));
    ASSERT_TRUE(xt::waitFor([&] { return !bubbles().isEmpty(); }, 5000)) << "no bubble";
    QThread::msleep(500);
    const qint64 clicked = QDateTime::currentMSecsSinceEpoch();
    clickBubbleButton(bubbles().first(), /*right=*/true);  // 10 分鐘後再提醒
    ASSERT_TRUE(xt::waitFor([&] { return kept().size() == 1; }, 5000)) << "nothing kept";
    {
        const qv::StoredReminder r = kept()[0];
        EXPECT_EQ(r.note, "購物清單");
        EXPECT_EQ(r.intervalMs, 600000u);
        EXPECT_GE(r.dueWallMs, clicked + 600000 - 1000);
        EXPECT_LE(r.dueWallMs, clicked + 600000 + 5000);
    }
    // Killed; while it is stopped the due time is brought near by hand (the clock's rate
    // is left alone), and at the next start the put-off reminder fires as any other.
    ::kill(pid_t(proc->processId()), SIGKILL);
    ASSERT_TRUE(proc->waitForFinished(5000));
    {
        qv::StoredReminder r = kept()[0];
        r.dueWallMs = QDateTime::currentMSecsSinceEpoch() + 6000;
        write(keptFile(), QByteArray::fromStdString(qv::serializeReminderFile({r})));
    }
    xt::xdo({"mousemove", QString::number(kAway.x()), QString::number(kAway.y())});
    const int before = bodies().size();
    startOnBus();
    ASSERT_TRUE(xt::waitFor([&] { return stripAt() == kCorner; }, 20000)) << describe(stripAt());
    EXPECT_EQ(kept().size(), 1u) << "kept after the start";
    ASSERT_TRUE(waitBodies(before + 1, 20000)) << "it never fired";
    EXPECT_EQ(bodies().last(), "「購物清單」的提醒時間到了");
    ASSERT_TRUE(waitCentred(3000));
    EXPECT_TRUE(shoppingListInFront());
    ASSERT_TRUE(xt::waitFor([&] { return kept().empty(); }, 3000)) << "still kept after it fired";

    // From the menu now, the strip back in its corner: 再提醒一次, 5 分鐘.
    backToCorner();
    openStrip();
    popupMenu();
    const qint64 chosen = QDateTime::currentMSecsSinceEpoch();
    keys(xt::menuKeys("再提醒一次", {"Right", "Return"}, true));
    ASSERT_TRUE(xt::waitFor([&] { return kept().size() == 1; }, 5000)) << "nothing kept";
    const qv::StoredReminder r = kept()[0];
    EXPECT_EQ(r.note, "購物清單");
    EXPECT_EQ(r.intervalMs, 300000u);
    EXPECT_GE(r.dueWallMs, chosen + 300000 - 1000);
    EXPECT_LE(r.dueWallMs, chosen + 300000 + 5000);
    away();
    QThread::msleep(1500);
    EXPECT_EQ(bodies().size(), before + 1) << "once";
}

}  // namespace
