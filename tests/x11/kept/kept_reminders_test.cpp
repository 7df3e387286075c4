// Reminders that outlive the program, through the real program: set from the popup
// menu and the custom-time dialog with the keyboard, the program killed or closed and
// started again, a note deleted, reminders cancelled from the submenu. Each test has
// an X server and a window manager of its own, so that the tests (which mostly wait
// for reminders to come due) run side by side.
#include "core/reminder_file.h"
#include "x11/XTools.h"

#include <QCoreApplication>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

const QRect kCorner(1180, 25, 100, 50);
const QRect kOpen(1005, 25, 275, 435);
const QRect kCentred(502, 294, 275, 435);  // on the 1280 x 1024 screen
const QPoint kAway(300, 900);              // outside the strip wherever it is

// An Xvfb and an openbox for one test. The window manager is given a long while and a
// second start: these tests run side by side with the rest of the suite, and on a busy
// machine openbox can take more than a few seconds to take over its screen.
class OwnDisplay {
public:
    bool start() {
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(10000)) return fail("Xvfb did not start");
        QElapsedTimer t;
        t.start();
        while (!xvfb.canReadLine() && t.elapsed() < 30000) xvfb.waitForReadyRead(100);
        const QString n = QString::fromUtf8(xvfb.readLine()).trimmed();
        if (n.isEmpty()) return fail("Xvfb gave no display number: " + xvfb.readAllStandardError());
        name = ':' + n;
        qputenv("DISPLAY", name.toUtf8());  // for the X tools
        qputenv("QUORVANE_TEST_DISPLAY", name.toUtf8());  // for the program
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        wm.setProcessEnvironment(env);
        wm.setProcessChannelMode(QProcess::MergedChannels);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (wm.state() == QProcess::NotRunning) wm.start("openbox", {});
            const bool managed = xt::waitFor(
                [&] {
                    return wm.state() == QProcess::NotRunning ||
                           xt::tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
                },
                30000);
            if (managed && wm.state() != QProcess::NotRunning) return true;
        }
        return fail("openbox did not take over " + name.toUtf8() + ": " + wm.readAll());
    }
    bool fail(const QByteArray& why) {
        std::cerr << why.toStdString() << std::endl;
        return false;
    }
    ~OwnDisplay() {
        for (QProcess* p : {&wm, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }
    QString name;
    QProcess xvfb, wm;
};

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
        ASSERT_TRUE(display.start()) << "no X server of our own";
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
        keys({"Down", "Down", "Down", "Return"});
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
        keys({"Down", "Down", "Down", "Down", "Down", "Right", "Return"});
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

    OwnDisplay display;
    xt::Program prog;
    QProcess* proc = nullptr;
    QElapsedTimer sinceSet;  // since the last reminder was set
};

TEST_F(KeptReminders, KilledAndStartedAgainItFiresWhenItWasDueWithItsNoteInFront) {
    startAndRemindShoppingListIn(20);
    ASSERT_EQ(keptNames(), std::vector<std::string>{"購物清單"});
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
    ASSERT_EQ(keptNames(), std::vector<std::string>{"購物清單"});
    // 刪除, then OK in the question.
    xt::moveTo(QPoint(kOpen.left() + 100, kOpen.top() + 424), QPoint(kOpen.left() + 72, kOpen.top() + 32), 5);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] {
        return xt::tool("xdotool", {"getactivewindow", "getwindowname"}).trimmed() == "刪除note";
    })) << "no question";
    keys({"Return"});
    ASSERT_TRUE(xt::waitFor([&] { return !xt::tool("cat", {prog.registry()}).contains("購物清單"); }));
    EXPECT_TRUE(kept().empty());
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
    ASSERT_EQ(keptNames(), (std::vector<std::string>{"購物清單", "購物清單"}));
    away();
    closeProgram();
    start();
    // The older one opens the strip and leaves the tab as it is; the newer, which the
    // note names, brings the note to the front.
    ASSERT_TRUE(waitCentred(20000)) << "the first never fired";
    // The strip is centred first, the file written just after it.
    ASSERT_TRUE(xt::waitFor([&] { return kept().size() == 1u; }, 3000)) << kept().size();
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
    ASSERT_EQ(keptNames(), (std::vector<std::string>{"工作", "購物清單"}));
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

}  // namespace
