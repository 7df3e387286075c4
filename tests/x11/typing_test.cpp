// The real program under Xvfb with openbox, typed into at 8 keys a second while something
// comes up by itself: a question about the note's file, a conflict copy, a reminder of
// another note. Every key lands in the memo it was typed into, in order; what came up
// takes the keyboard only once the typing pauses, and no key typed before answers it.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {

using xt::readAll;
using xt::writeAll;

// 8 keys a second, spaces and a Return among them (each would press a button).
const char kFirstLine[] = "the quick brown fox jumps over the lazy dog";
const char kSecondLine[] = "and on it goes";
const QByteArray kTyped = QByteArray(kFirstLine) + '\n' + kSecondLine;

class TypingThrough : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }
    void TearDown() override {
        if (typist) {
            typist->kill();
            typist->waitForFinished(3000);
            delete typist;
        }
    }

    void writeTwoNotes() {
        writeAll(prog.path("a.txt"), "alpha\n");
        writeAll(prog.path("b.txt"), "beta\n");
        writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n[B]\nComponent=1\nFileName=%2\n")
                                      .arg(prog.path("a.txt"), prog.path("b.txt"))
                                      .toUtf8());
    }

    QString startAndFindStrip() {
        proc = prog.start({{"XDG_STATE_HOME", prog.path("state")}});
        std::optional<QString> id;
        xt::waitFor([&] { return bool(id = xt::stripWindow(proc->processId())); });
        return id.value_or(QString());
    }

    // Opens the tab under the pointer and clicks into A's memo, at its end.
    void openAndClickIntoTheMemo(const QString& id) {
        xt::openAndClickIntoTheMemo(id);
        QThread::msleep(500);
        xt::xdo({"key", "ctrl+End"});
        QThread::msleep(250);
    }

    // Types kTyped at 8 keys a second; `during` runs once after about two seconds, and
    // `watch` on every look while the keys go on.
    void typeThrough(const std::function<void()>& during, const std::function<void()>& watch) {
        typist = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("QUORVANE_TEST_DISPLAY"));
        typist->setProcessEnvironment(env);
        typist->start("sh", {"-c",
                             "xdotool type --delay 125 \"$0\" && sleep 0.125 && xdotool key Return && sleep 0.125 && "
                             "xdotool type --delay 125 \"$1\"",
                             kFirstLine, kSecondLine});
        ASSERT_TRUE(typist->waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        bool done = false;
        while (typist->state() != QProcess::NotRunning && t.elapsed() < 30000) {
            if (!done && t.elapsed() > 2000) {
                during();
                done = true;
            }
            watch();
            typist->waitForFinished(100);
        }
        ASSERT_EQ(typist->state(), QProcess::NotRunning);
        ASSERT_TRUE(done);
    }

    void stop() {
        ::kill(pid_t(proc->processId()), SIGTERM);
        ASSERT_TRUE(proc->waitForFinished(8000));
    }

    xt::Program prog;
    QProcess* proc = nullptr;
    QProcess* typist = nullptr;
};

struct Question {
    const char* what;
    const char* title;      // the window that comes up
    const char* answer;     // the key that answers it once it has the keyboard
    bool whileTyping;       // it comes up while the keys go on (else only at the pause)
    std::function<void(const xt::Program&)> cause;
};

// Another program rewrites the note being typed in: the autosave meets the change and
// asks at once, without the keyboard. A sync engine leaves a conflict copy of the note:
// the folder's question waits for the pause.
TEST_F(TypingThrough, AQuestionThatComesUpTakesNoKeyTypedForTheNote) {
    const Question cases[] = {
        {"the note's file rewritten", "檔案已被修改", "Return", true,
         [](const xt::Program& p) { writeAll(p.path("a.txt"), "written by another program\n"); }},
        {"a conflict copy of the note", "同步衝突", "Escape", false,
         [](const xt::Program& p) {
             writeAll(p.path("a.sync-conflict-20261221-101010-ABCDEFG.txt"), "the other machine's alpha\n");
         }},
    };
    for (const Question& q : cases) {
        SCOPED_TRACE(q.what);
        writeTwoNotes();
        const QString id = startAndFindStrip();
        ASSERT_FALSE(id.isEmpty());
        openAndClickIntoTheMemo(id);
        const QByteArray registryBefore = readAll(prog.registry());

        bool cameUp = false, tookKeys = false;
        typeThrough([&] { q.cause(prog); },
                    [&] {
                        if (!cameUp) cameUp = !xt::visibleWindow(QString::fromUtf8(q.title)).isEmpty();
                        if (xt::focusedName() != "Form1") tookKeys = true;
                    });
        EXPECT_EQ(cameUp, q.whileTyping) << "up while the keys went on";
        EXPECT_FALSE(tookKeys) << "the keyboard left the strip while the user typed";
        // Up (still, or now): no typed space or Return answered it.
        ASSERT_TRUE(xt::waitFor([&] { return !xt::visibleWindow(QString::fromUtf8(q.title)).isEmpty(); }, 5000));
        // Once the typing pauses it has the keyboard, and the user answers it.
        ASSERT_TRUE(xt::waitFor([&] { return xt::focusedName() == QString::fromUtf8(q.title); }, 5000))
            << xt::focusedName().toStdString();
        xt::xdo({"key", q.answer});
        ASSERT_TRUE(xt::waitFor([&] { return xt::visibleWindow(QString::fromUtf8(q.title)).isEmpty(); }));
        ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }));
        // Every key in A's file, in order (the autosave writes it within two seconds).
        const QByteArray want = QByteArray("alpha\n") + kTyped;
        EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("a.txt")) == want; }, 6000))
            << readAll(prog.path("a.txt")).toStdString();
        EXPECT_EQ(readAll(prog.path("b.txt")), "beta\n");
        EXPECT_EQ(readAll(prog.registry()), registryBefore) << "no note was made unasked";
        stop();
        delete typist;
        typist = nullptr;
        for (const QString& f : QDir(prog.dir.path()).entryList(QDir::Files))
            if (f != "quorvane" && f != "libquorvane_webview.so") QFile::remove(prog.path(f));
    }
}

// A reminder of B fires mid-sentence: the strip comes to the middle, the rest of the
// sentence still goes into A; at the pause B comes in front with the keyboard.
TEST_F(TypingThrough, AReminderOfAnotherNoteLeavesTheKeyboardWhereTheUserTypes) {
    writeTwoNotes();
    // Due about four seconds after start, and never more than its interval away.
    const QString due = QDateTime::currentDateTimeUtc().addMSecs(5000).toString("yyyy-MM-ddTHH:mm:ss.zzzZ");
    writeAll(prog.path("quorvane.reminders"), QString("quorvane-reminders 1\n%1 5000 B\n").arg(due).toUtf8());
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);

    bool centred = false, tookKeys = false;
    typeThrough([] {},
                [&] {
                    if (!centred) {
                        const auto now = xt::stripWindow(proc->processId());
                        centred = now && xt::geometry(*now).left() < 1280 - 275 - 20;
                    }
                    if (xt::focusedName() != "Form1") tookKeys = true;
                });
    EXPECT_TRUE(centred) << "the reminder did not fire while the keys went on";
    EXPECT_FALSE(tookKeys);
    const QByteArray want = QByteArray("alpha\n") + kTyped;
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("a.txt")) == want; }, 6000))
        << readAll(prog.path("a.txt")).toStdString();
    EXPECT_EQ(readAll(prog.path("b.txt")), "beta\n");

    // After the pause the keyboard is in B, the reminded note.
    QThread::msleep(2000);
    xt::xdo({"key", "ctrl+End"});
    xt::xdo({"type", "--delay", "125", "!"});
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("b.txt")) == "beta\n!"; }, 6000))
        << readAll(prog.path("b.txt")).toStdString();
    EXPECT_EQ(readAll(prog.path("a.txt")), want);
    stop();
}

// The two machines' folder reconnects while the user types into A: the other machine's
// notes list arrives without A (removed there) and with a new C, and its kept copy of B.
// Nothing comes up while the keys go on; the user then clicks 「新增」 and gets the dialog,
// not a question; gives it up; after a pause one window tells of A kept and asks about
// B's copy. Nothing typed answers it, and nothing else comes after it.
TEST_F(TypingThrough, WhatTheOtherMachineBringsIsOneWindowAfterThePause) {
    writeTwoNotes();
    writeAll(prog.path("c.txt"), "gamma\n");
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    const QString copy = prog.path("b.sync-conflict-20261221-101010-ABCDEFG.txt");

    // The program's mapped windows besides the strip and its tray icon.
    auto others = [&] {
        QStringList out;
        const QStringList ids = xt::tool("xdotool", {"search", "--onlyvisible", "--pid",
                                                     QString::number(proc->processId()), "--name", "."})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString& w : ids) {
            const QRect g = xt::geometry(w);
            if (w != id && g.width() > 40 && g.height() > 40) out << xt::tool("xdotool", {"getwindowname", w}).trimmed();
        }
        return out;
    };
    bool cameUp = false, tookKeys = false;
    typeThrough(
        [&] {
            writeAll(copy, "the other machine's beta\n");
            const QString temp = prog.path(".syncthing.quorvane.ini.tmp");
            writeAll(temp, QString("[B]\nComponent=1\nFileName=%1\n[C]\nComponent=1\nFileName=%2\n")
                               .arg(prog.path("b.txt"), prog.path("c.txt"))
                               .toUtf8());
            // Renamed over it, as the engine does.
            ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(prog.registry()).constData()), 0);
        },
        [&] {
            if (!others().isEmpty()) cameUp = true;
            if (xt::focusedName() != "Form1") tookKeys = true;
        });
    EXPECT_FALSE(cameUp) << "a window came up while the user typed";
    EXPECT_FALSE(tookKeys);

    // 「新增」 right after the last key: the dialog, with the keyboard.
    xt::moveTo(QPoint(1100, 300), QPoint(1033, 57), 4);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form3"; })) << xt::focusedName().toStdString();
    EXPECT_EQ(others(), QStringList{"Form3"});
    QThread::msleep(300);
    xt::xdo({"key", "Escape"});  // given up, and 「確定」 on its question
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("關閉新增視窗"); }))
        << xt::focusedName().toStdString();
    QThread::msleep(300);
    xt::xdo({"key", "Return"});
    ASSERT_TRUE(xt::waitFor([&] { return others().isEmpty(); }));
    QThread::msleep(300);
    EXPECT_TRUE(others().isEmpty()) << "asked at once after the dialog: " << others().join(',').toStdString();

    // After the pause: one window, the question about B's copy, with the keyboard.
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("同步衝突"); }, 6000))
        << xt::focusedName().toStdString();
    EXPECT_EQ(others(), QStringList{QStringLiteral("同步衝突")});
    xt::xdo({"key", "Escape"});  // the copy stays where it is
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }));
    QThread::msleep(2000);
    EXPECT_TRUE(others().isEmpty()) << "another window came: " << others().join(',').toStdString();

    // Every key in A, which is listed again beside B and C; B's copy untouched.
    const QByteArray want = QByteArray("alpha\n") + kTyped;
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("a.txt")) == want; }, 6000))
        << readAll(prog.path("a.txt")).toStdString();
    const QByteArray list = readAll(prog.registry());
    EXPECT_TRUE(list.contains("[A]") && list.contains("[B]") && list.contains("[C]")) << list.toStdString();
    EXPECT_EQ(readAll(copy), "the other machine's beta\n");
    EXPECT_EQ(readAll(prog.path("b.txt")), "beta\n");
    stop();
}

}  // namespace
