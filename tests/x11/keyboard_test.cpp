// The real program under Xvfb with openbox, used with the keyboard alone: xdotool keys
// on the real windows, what they did read back from the note files.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using xt::readAll;
using xt::writeAll;

class KeyboardOnly : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }

    // A text note, a web note on a local page, a text note.
    void writeThreeNotes() {
        writeAll(prog.path("a.txt"), "alpha\n");
        writeAll(prog.path("b.html"), "<html><body><h1>web note</h1><p>text</p></body></html>");
        writeAll(prog.path("c.txt"), "gamma\n");
        writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n[B]\nComponent=0\nFileName=%2\n"
                                          "[C]\nComponent=1\nFileName=%3\n")
                                      .arg(prog.path("a.txt"), prog.path("b.html"), prog.path("c.txt"))
                                      .toUtf8());
    }

    QString startAndFindStrip() {
        proc = prog.start();
        std::optional<QString> id;
        xt::waitFor([&] { return bool(id = xt::stripWindow(proc->processId())); });
        return id.value_or(QString());
    }

    // Opens the tab under the pointer and clicks into the first note's memo: where a
    // user starts typing.
    void openAndClickIntoTheMemo(const QString& id) {
        xt::openAndClickIntoTheMemo(id);
    }

    bool browserLoaded() const {
        return xt::tool("sh", {"-c", QString("grep -c WebEngine /proc/%1/maps").arg(proc->processId())}).toInt() > 0;
    }

    // Keys, with a pause after each for the program to take it in.
    static void keys(const QStringList& list) {
        for (const QString& k : list) {
            xt::xdo({"key", k});
            QThread::msleep(250);
        }
    }
    static void type(const QString& text) {
        xt::xdo({"type", text});
        QThread::msleep(250);
    }

    // The X windows inside the strip's own.
    static int childWindows(const QString& id) {
        const QString out = xt::tool("xwininfo", {"-children", "-id", id});
        const QRegularExpressionMatch m = QRegularExpression("(\\d+) child(ren)?[.:]").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : (out.contains("no children") ? 0 : -1);
    }

    xt::Program prog;
    QProcess* proc = nullptr;
};

// From a memo, Ctrl+Tab onto the first web note: Qt replaces the strip's X window for
// the browser. The keyboard stays with the strip, on the page; Ctrl+Tab and Ctrl+PgDn
// from inside the page go on to the next note, the shifted ones back.
TEST_F(KeyboardOnly, TheFirstWebNoteKeepsTheKeyboardAndItsPageMovesOnByKeys) {
    writeThreeNotes();
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);

    keys({"ctrl+Tab"});  // onto the web note
    std::optional<QString> now;
    ASSERT_TRUE(xt::waitFor([&] {
        now = xt::stripWindow(proc->processId());
        return browserLoaded() && now && *now != id && xt::geometry(*now).width() == 275;
    }, 20000));
    EXPECT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }))
        << "the keyboard is on " << xt::focusedName().toStdString();
    QThread::msleep(1000);  // the page loaded and drawn

    keys({"ctrl+Tab", "ctrl+End"});  // on to C
    type("three");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("c.txt")) == "gamma\nthree"; }))
        << readAll(prog.path("c.txt")).toStdString();

    keys({"ctrl+shift+Tab", "ctrl+shift+Tab", "ctrl+End"});  // back through the page to A
    type("one");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("a.txt")) == "alpha\none"; }))
        << readAll(prog.path("a.txt")).toStdString();

    keys({"ctrl+Next", "ctrl+Next", "ctrl+End"});  // Ctrl+PgDn from A, then from the page
    type("!");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("c.txt")) == "gamma\nthree!"; }))
        << readAll(prog.path("c.txt")).toStdString();

    keys({"ctrl+Prior", "ctrl+Prior", "ctrl+End"});  // Ctrl+PgUp from C, then from the page
    type("!");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("a.txt")) == "alpha\none!"; }))
        << readAll(prog.path("a.txt")).toStdString();

    ::kill(pid_t(proc->processId()), SIGTERM);
    ASSERT_TRUE(proc->waitForFinished(8000));
    EXPECT_EQ(readAll(prog.path("b.html")), "<html><body><h1>web note</h1><p>text</p></body></html>");
}

// The first question makes no X windows of the strip's controls: native children would
// cost every move and resize of the strip, and draw badly on a translucent window.
TEST_F(KeyboardOnly, AQuestionLeavesTheStripsControlsWithoutWindowsOfTheirOwn) {
    writeAll(prog.path("a.txt"), "alpha\n");
    writeAll(prog.path("c.txt"), "gamma\n");
    writeAll(prog.registry(), QString("[A]\nFileName=%1\n[C]\nFileName=%2\n").arg(prog.path("a.txt"), prog.path("c.txt")).toUtf8());
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    const int before = childWindows(id);
    ASSERT_GE(before, 0) << xt::tool("xwininfo", {"-children", "-id", id}).toStdString();

    // A loaded machine may still be handling the click that put the keyboard in the memo.
    QThread::msleep(500);
    keys({"shift+Tab"});  // from the memo back to 刪除 (the inert box is no stop)
    keys({"space"});
    ASSERT_TRUE(xt::waitFor([] { return !xt::visibleWindow(QStringLiteral("刪除note")).isEmpty(); }))
        << "no question; the keyboard is on " << xt::focusedName().toStdString();
    QThread::msleep(300);
    EXPECT_EQ(childWindows(id), before) << "while the question is up";
    keys({"Escape"});  // 取消
    ASSERT_TRUE(xt::waitFor([] { return xt::visibleWindow(QStringLiteral("刪除note")).isEmpty(); }));
    QThread::msleep(300);
    EXPECT_EQ(childWindows(id), before) << "after it";

    // The new-note dialog, by the keys too: back from 刪除 to 新增.
    keys({"shift+Tab", "shift+Tab", "space"});
    ASSERT_TRUE(xt::waitFor([] { return !xt::visibleWindow("Form3").isEmpty(); }));
    QThread::msleep(300);
    EXPECT_EQ(childWindows(id), before) << "while the new-note dialog is up";
    keys({"Escape"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("關閉新增視窗"); }))
        << xt::focusedName().toStdString();
    QThread::msleep(300);
    keys({"Return"});
    ASSERT_TRUE(xt::waitFor([] { return xt::visibleWindow("Form3").isEmpty(); }));
    QThread::msleep(300);
    EXPECT_EQ(childWindows(id), before) << "after the new-note dialog";
    EXPECT_EQ(readAll(prog.registry()), QString("[A]\nFileName=%1\n[C]\nFileName=%2\n").arg(prog.path("a.txt"), prog.path("c.txt")).toUtf8());
}

}  // namespace

namespace {

// Ctrl+Tab held down (10 a second) from A past the web note B, shown for the first time,
// to C and D: the keys pressed while B's view was being made are not lost, and the
// keyboard ends in the note the last key chose.
TEST_F(KeyboardOnly, CtrlTabAtTenASecondPastANewWebNoteEndsOnTheRightNote) {
    writeAll(prog.path("a.txt"), "alpha\n");
    writeAll(prog.path("b.html"), "<html><body><h1>web note</h1><p>text</p></body></html>");
    writeAll(prog.path("c.txt"), "gamma\n");
    writeAll(prog.path("d.txt"), "delta\n");
    writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n[B]\nComponent=0\nFileName=%2\n"
                                      "[C]\nComponent=1\nFileName=%3\n[D]\nComponent=1\nFileName=%4\n")
                                  .arg(prog.path("a.txt"), prog.path("b.html"), prog.path("c.txt"), prog.path("d.txt"))
                                  .toUtf8());
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    QThread::msleep(500);
    // A to B, C, D: three presses a tenth of a second apart.
    xt::xdo({"key", "--delay", "100", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab"});
    QThread::msleep(3000);  // B's view made, whenever it is
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }, 10000))
        << "the keyboard is on " << xt::focusedName().toStdString();
    keys({"ctrl+End"});
    type("!");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("d.txt")) == "delta\n!"; }, 6000))
        << "d: " << readAll(prog.path("d.txt")).toStdString() << " c: " << readAll(prog.path("c.txt")).toStdString()
        << " a: " << readAll(prog.path("a.txt")).toStdString();
    EXPECT_EQ(readAll(prog.path("c.txt")), "gamma\n");
    EXPECT_EQ(readAll(prog.path("a.txt")), "alpha\n");
}

// From a memo, Ctrl+Tab onto the first web note, a look at it, then Ctrl+Tab on to C and
// a sentence typed at 8 keys a second: B's view is made once the keys rest, and Qt
// replaces the strip's X window for it while the user goes on. Each pause puts the swap
// at another point of the keys; every key lands in C, in order.
TEST_F(KeyboardOnly, KeysTypedWhileTheFirstWebViewIsMadeLandInOrder) {
    const char kTyped[] = "hello world, said the note";
    const char* const pauses[] = {"0.40", "0.45", "0.50", "0.60"};
    for (const char* pause : pauses) {
        SCOPED_TRACE(std::string("a look of ") + pause + " s at the web note");
        writeThreeNotes();
        const QString id = startAndFindStrip();
        ASSERT_FALSE(id.isEmpty());
        openAndClickIntoTheMemo(id);
        QThread::msleep(500);
        ASSERT_FALSE(browserLoaded());

        QProcess typist;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("QUORVANE_TEST_DISPLAY"));
        typist.setProcessEnvironment(env);
        typist.start("sh", {"-c",
                            "xdotool key ctrl+Tab && sleep \"$0\" && xdotool key --delay 125 ctrl+Tab ctrl+End && "
                            "sleep 0.125 && xdotool type --delay 125 \"$1\"",
                            pause, kTyped});
        ASSERT_TRUE(typist.waitForStarted(5000));
        // The strip's X window is replaced while the keys go on.
        bool replacedWhileTyping = false;
        while (!typist.waitForFinished(50)) {
            const std::optional<QString> now = xt::stripWindow(proc->processId());
            if (typist.state() == QProcess::Running && now && *now != id) replacedWhileTyping = true;
        }
        EXPECT_TRUE(replacedWhileTyping) << "the browser view was not made while the user typed";
        EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("c.txt")) == QByteArray("gamma\n") + kTyped; }, 6000))
            << "c: " << readAll(prog.path("c.txt")).toStdString() << " a: " << readAll(prog.path("a.txt")).toStdString();
        EXPECT_EQ(readAll(prog.path("a.txt")), "alpha\n");
        EXPECT_EQ(xt::focusedName(), "Form1");
        EXPECT_TRUE(browserLoaded());

        ::kill(pid_t(proc->processId()), SIGTERM);
        ASSERT_TRUE(proc->waitForFinished(8000));
    }
}

}  // namespace
