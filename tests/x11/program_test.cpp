// The real program under Xvfb with openbox: where the tab rests, hover, drag, a
// second start, and what reaches the files at exit.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

using xt::readAll;
using xt::writeAll;

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }

    void writeThreeNotes() {
        writeAll(prog.path("a.txt"), "alpha\n");
        writeAll(prog.path("b.html"), "<html><body><h1>web note</h1></body></html>");
        writeAll(prog.path("c.txt"), "gamma");
        writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n[B]\nComponent=0\nFileName=%2\n"
                                          "[C]\nComponent=1\nFileName=%3\n")
                                      .arg(prog.path("a.txt"), prog.path("b.html"), prog.path("c.txt"))
                                      .toUtf8());
    }

    QString startAndFindStrip(QProcess** proc = nullptr, const QString& platform = QString()) {
        QProcess* p = platform.isEmpty() ? prog.start() : prog.start({{"QT_QPA_PLATFORM", platform}});
        if (proc) *proc = p;
        std::optional<QString> id;
        xt::waitFor([&] { return bool(id = xt::stripWindow(p->processId())); });
        return id.value_or(QString());
    }

    // Opens the tab by moving into it from the left.
    void openStrip(const QString& id) {
        const QRect g = xt::geometry(id);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
        ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id).width() == 275; }));
    }
    // The same where the strip opens onto a web note: its first browser view makes Qt
    // replace the X window, so the strip is looked up again by the program's pid.
    void openStripOntoWebNote(const QString& id, QProcess* p) {
        const QRect g = xt::geometry(id);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
        ASSERT_TRUE(xt::waitFor([&] {
            const std::optional<QString> now = xt::stripWindow(p->processId());
            return now && xt::geometry(*now).width() == 275;
        }));
    }

    xt::Program prog;
};

TEST_F(RealProgram, RestsAsTabOpensOnHoverClosesOnMarginAndDrags) {
    const QString id = startAndFindStrip();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id) == QRect(1180, 25, 100, 50); }))
        << "at " << xt::geometry(id).x() << "," << xt::geometry(id).y();
    const QString props = xt::tool("xprop", {"-id", id, "_NET_WM_STATE", "_NET_WM_WINDOW_OPACITY"});
    EXPECT_TRUE(props.contains("_NET_WM_STATE_ABOVE")) << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_SKIP_TASKBAR")) << props.toStdString();
    EXPECT_TRUE(props.contains(QString::number(0xAFAFAFAFu))) << props.toStdString();

    // Near the left edge (columns 0 to 4) the tab opens and closes again at once.
    xt::moveTo(QPoint(1100, 45), QPoint(1182, 45), 4);
    QThread::msleep(300);
    EXPECT_EQ(xt::geometry(id), QRect(1180, 25, 100, 50));

    xt::moveTo(QPoint(1182, 45), QPoint(1200, 45), 3);
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id) == QRect(1005, 25, 275, 435); }));
    EXPECT_TRUE(xt::tool("xprop", {"-id", id, "_NET_WM_WINDOW_OPACITY"}).contains("4294967295"));

    // Out through the band beside the tabs: closed again, right edge in place.
    xt::moveTo(QPoint(1200, 45), QPoint(1200, 150), 3);
    xt::moveTo(QPoint(1200, 150), QPoint(1279, 150), 6);
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id) == QRect(1180, 25, 100, 50); }))
        << xt::geometry(id).x() << "," << xt::geometry(id).y() << " " << xt::geometry(id).width();

    // The drag bar moves the window by as much as the pointer moved; its state stays.
    xt::moveTo(QPoint(1279, 150), QPoint(1220, 33), 4);
    QThread::msleep(300);
    const QRect before = xt::geometry(id);
    xt::xdo({"mousedown", "1"});
    xt::moveTo(QPoint(1220, 33), QPoint(920, 133), 10);
    xt::xdo({"mouseup", "1"});
    const QRect expected = before.translated(-300, 100);
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id) == expected; }))
        << xt::geometry(id).x() << "," << xt::geometry(id).y() << " " << xt::geometry(id).width() << "x" << xt::geometry(id).height() << " from " << before.x() << "," << before.y();
}

// A desktop that sets QT_QPA_PLATFORM=wayland for the whole session: the strip still
// comes up on the X display, in its corner and on top, and says so in one line.
TEST_F(RealProgram, WaylandAskedForUsesTheXDisplay) {
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p, QStringLiteral("wayland"));
    ASSERT_FALSE(id.isEmpty()) << p->readAllStandardError().toStdString();
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id) == QRect(1180, 25, 100, 50); }));
    EXPECT_TRUE(xt::tool("xprop", {"-id", id, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("QT_QPA_PLATFORM=wayland") && lines[0].contains("XWayland")) << lines[0].toStdString();
}

// A local page without a language tag reads as Traditional Chinese: ，and 。 in the
// middle of their square and Latin text without serifs, just as the same page tagged
// zh-Hant-TW in Noto Sans CJK TC. The first web view leaves the terminal quiet.
TEST_F(RealProgram, WebNoteWithoutLanguageTagReadsAsTraditionalChinese) {
    const QByteArray text = "中文，標點。測試「引號」！Latin text";
    writeAll(prog.path("plain.html"), "<html><body style=\"font-size:28px\">" + text + "</body></html>");
    writeAll(prog.path("tagged.html"), "<html lang=\"zh-Hant-TW\"><body style=\"font-size:28px;"
                                       "font-family:'Noto Sans CJK TC'\">" + text + "</body></html>");
    QImage shots[2];
    QString errors;
    for (int i = 0; i < 2; ++i) {
        writeAll(prog.registry(),
                 QString("[Web]\nComponent=0\nFileName=%1\n").arg(prog.path(i ? "tagged.html" : "plain.html")).toUtf8());
        QProcess* p = nullptr;
        const QString id = startAndFindStrip(&p);
        ASSERT_FALSE(id.isEmpty());
        openStripOntoWebNote(id, p);
        // Until the page is drawn (white with text, not the black of a view not yet
        // painted) and stays the same.
        const QRect area(1010, 100, 260, 110);
        QImage last;
        ASSERT_TRUE(xt::waitFor(
            [&] {
                const QImage now = xt::grab(area);
                int dark = 0, light = 0;
                for (int y = 0; y < now.height(); ++y)
                    for (int x = 0; x < now.width(); ++x) {
                        dark += qGray(now.pixel(x, y)) < 100;
                        light += qGray(now.pixel(x, y)) > 240;
                    }
                const bool settled = dark > 500 && light > now.width() * now.height() / 2 && now == last;
                last = now;
                return settled;
            },
            30000));
        shots[i] = last;
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(10000));
        if (i == 0) errors = QString::fromUtf8(p->readAllStandardError());
    }
    int differ = 0;
    for (int y = 0; y < shots[0].height(); ++y)
        for (int x = 0; x < shots[0].width(); ++x) differ += shots[0].pixel(x, y) != shots[1].pixel(x, y);
    if (differ) {
        shots[0].save(QDir::temp().filePath("quorvane-plain.png"));
        shots[1].save(QDir::temp().filePath("quorvane-tagged.png"));
    }
    EXPECT_EQ(differ, 0) << "pixels that differ from the tagged page";
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
}

TEST_F(RealProgram, SecondStartEndsQuicklyAndTouchesNothing) {
    writeThreeNotes();
    QProcess* first = nullptr;
    const QString id = startAndFindStrip(&first);
    ASSERT_FALSE(id.isEmpty());
    const QStringList files{prog.registry(), prog.path("a.txt"), prog.path("b.html"), prog.path("c.txt")};
    QList<QByteArray> before;
    QList<QDateTime> times;
    for (const QString& f : files) {
        before << readAll(f);
        times << QFileInfo(f).lastModified();
    }
    QElapsedTimer t;
    t.start();
    QProcess* second = prog.start();
    ASSERT_TRUE(second->waitForFinished(2000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(readAll(files[i]), before[i]) << files[i].toStdString();
        EXPECT_EQ(QFileInfo(files[i]).lastModified(), times[i]) << files[i].toStdString();
    }
    // The running copy opened its strip for the user who started the second one.
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(id).width() == 275; }));
}

TEST_F(RealProgram, TypingIntoANoteAndPressingXWritesOnlyThatNote) {
    writeThreeNotes();
    const QByteArray reg = readAll(prog.registry());
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    // Show the web note once, then back to A and type at its end.
    xt::moveTo(QPoint(1100, 60), QPoint(1055, 88), 3);
    xt::xdo({"click", "1"});
    // The first browser view is loaded and the strip (in its new X window) is open
    // again, however slow the machine is, before the click on A.
    ASSERT_TRUE(xt::waitFor([&] {
        const std::optional<QString> now = xt::stripWindow(p->processId());
        return xt::tool("sh", {"-c", QString("grep -c WebEngine /proc/%1/maps").arg(p->processId())}).toInt() > 0 &&
               now && *now != id && xt::geometry(*now).width() == 275;
    }, 20000));
    QThread::msleep(300);
    xt::moveTo(QPoint(1055, 88), QPoint(1020, 88), 3);
    xt::xdo({"click", "1"});
    xt::moveTo(QPoint(1020, 88), QPoint(1100, 300), 4);
    xt::xdo({"click", "1"});
    xt::xdo({"key", "ctrl+End"});
    xt::xdo({"type", "typed"});
    QThread::msleep(200);
    // "X" sits at the strip's top right.
    xt::moveTo(QPoint(1100, 300), QPoint(1005 + 258 + 8, 25 + 8), 6);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(p->waitForFinished(8000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(readAll(prog.path("a.txt")), "alpha\ntyped");
    EXPECT_EQ(readAll(prog.path("b.html")), "<html><body><h1>web note</h1></body></html>");
    EXPECT_EQ(readAll(prog.path("c.txt")), "gamma");
    EXPECT_EQ(readAll(prog.registry()), reg);
}

TEST_F(RealProgram, AfterTheFirstWebViewTheStripStillClosesAndStaysOffTheTaskbar) {
    writeThreeNotes();
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    xt::moveTo(QPoint(1100, 45), QPoint(1055, 88), 3);
    xt::xdo({"click", "1"});  // the web note's tab: the first browser view
    ASSERT_TRUE(xt::waitFor([&] {
        return xt::tool("sh", {"-c", QString("grep -c WebEngine /proc/%1/maps").arg(p->processId())}).toInt() > 0;
    }));
    QThread::msleep(1500);
    std::optional<QString> now;
    ASSERT_TRUE(xt::waitFor([&] { return bool(now = xt::stripWindow(p->processId())); }));
    const QString props = xt::tool("xprop", {"-id", *now, "_NET_WM_STATE"});
    EXPECT_TRUE(props.contains("_NET_WM_STATE_SKIP_TASKBAR")) << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_ABOVE")) << props.toStdString();
    // Out over the free columns beside the tabs: the strip closes as before.
    xt::moveTo(QPoint(1055, 150), QPoint(1279, 150), 8);
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(*now) == QRect(1180, 25, 100, 50); }))
        << xt::geometry(*now).width();
}

TEST_F(RealProgram, TerminationSignalTakesTheSameWayOut) {
    writeThreeNotes();
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    xt::moveTo(QPoint(1040, 60), QPoint(1100, 300), 4);
    xt::xdo({"click", "1"});
    xt::xdo({"key", "ctrl+End"});
    xt::xdo({"type", "!"});
    QThread::msleep(200);
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(8000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(readAll(prog.path("a.txt")), "alpha\n!");
    // The lock went with it: a new start runs.
    const QString again = startAndFindStrip();
    EXPECT_FALSE(again.isEmpty());
}

TEST_F(RealProgram, ASecondStartWhileTheNewNoteDialogIsUpLeavesTheStripWhereItIs) {
    writeThreeNotes();
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    // "新增" at the strip's top left: the dialog comes up and the strip dims.
    xt::moveTo(QPoint(1220, 45), QPoint(1033, 57), 6);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] { return !xt::visibleWindow("Form3").isEmpty(); }));
    QProcess* second = prog.start();
    ASSERT_TRUE(second->waitForFinished(4000));
    QThread::msleep(800);
    EXPECT_EQ(xt::geometry(id), QRect(1005, 25, 275, 435));
    // The dialog given up (Escape, then "確定" on its question): the strip is as it was
    // and closes into its own corner.
    xt::xdo({"key", "Escape"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("關閉新增視窗"); }))
        << xt::focusedName().toStdString();
    QThread::msleep(300);  // the program takes the focus change in before the key
    xt::xdo({"key", "Return"});
    ASSERT_TRUE(xt::waitFor([] { return xt::visibleWindow("Form3").isEmpty(); }));
    EXPECT_EQ(xt::geometry(id), QRect(1005, 25, 275, 435));
    xt::moveTo(QPoint(1200, 150), QPoint(1279, 150), 6);
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(id) == QRect(1180, 25, 100, 50); }))
        << xt::geometry(id).x() << "," << xt::geometry(id).y() << " " << xt::geometry(id).width();
}

TEST_F(RealProgram, TheFirstNoteOfAFreshStartTakesTheTypingAtOnce) {
    QProcess* p = nullptr;
    const QString id = startAndFindStrip(&p);  // no registry at all
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    xt::moveTo(QPoint(1220, 45), QPoint(1033, 57), 6);
    xt::xdo({"click", "1"});  // "新增"
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form3"; })) << xt::focusedName().toStdString();
    QThread::msleep(300);
    xt::xdo({"type", "todo"});
    const QString dialog = xt::visibleWindow("Form3");
    ASSERT_FALSE(dialog.isEmpty());
    const QRect g = xt::geometry(dialog);
    xt::moveTo(QPoint(1033, 57), g.topLeft() + QPoint(8 + 48, 120 + 12), 6);
    xt::xdo({"click", "1"});  // "確定": the save dialog
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("儲存檔案"); })) << xt::focusedName().toStdString();
    QThread::msleep(300);
    xt::xdo({"type", "mynote"});
    xt::xdo({"key", "Return"});
    // Back in the strip, the keys go into the new note's memo and reach its file.
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << xt::focusedName().toStdString();
    QThread::msleep(300);
    xt::xdo({"type", "hello there"});
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("mynote.txt")) == "hello there"; }))
        << readAll(prog.path("mynote.txt")).toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(8000));
    EXPECT_EQ(readAll(prog.path("mynote.txt")), "hello there");
}

}  // namespace

namespace {

// A notice of the program: a window of the main window's caption away from the strip
// (whose own parts carry that caption too), in the middle of the screen.
QString noticeOf(qint64 pid) {
    const QStringList ids = xt::tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Form1$"})
                                .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QRect g = xt::geometry(id);
        if (g.right() < 1000 && g.width() > 200) return id;
    }
    return {};
}

// A second start while the running copy is ending (here the exit's question is up: its
// note's folder went away): the request is not taken, the second copy waits, and once the
// first has gone it starts in its place. Never: the second ends, then the first, and no
// copy is left.
TEST_F(RealProgram, ASecondStartWhileTheFirstIsEndingStartsInItsPlace) {
    ASSERT_TRUE(QDir().mkdir(prog.path("gone")));
    writeAll(prog.path("gone/n.txt"), "text");
    writeAll(prog.registry(), QString("[N]\nComponent=1\nFileName=%1\n").arg(prog.path("gone/n.txt")).toUtf8());
    QProcess* first = nullptr;
    const QString id = startAndFindStrip(&first);
    ASSERT_FALSE(id.isEmpty());
    openStrip(id);
    ASSERT_TRUE(QDir(prog.path("gone")).removeRecursively());
    xt::moveTo(QPoint(1040, 60), QPoint(1100, 300), 4);
    xt::xdo({"click", "1"});
    xt::xdo({"type", "!"});
    // The autosave's notice that the note cannot be written comes first; the exit then
    // asks whether to leave all the same.
    ASSERT_TRUE(xt::waitFor([&] { return !noticeOf(first->processId()).isEmpty(); })) << "the autosave's notice";
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("離開"); })) << xt::focusedName().toStdString();
    QProcess* second = prog.start();
    EXPECT_FALSE(second->waitForFinished(1500)) << "the second copy did not wait: " << second->exitCode() << " "
                                                << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    // The folder back, and "離開" (the default button) on the question.
    ASSERT_TRUE(QDir().mkdir(prog.path("gone")));
    writeAll(prog.path("gone/n.txt"), "text");
    ASSERT_EQ(xt::focusedName(), QStringLiteral("離開"));
    xt::xdo({"key", "Return"});
    ASSERT_TRUE(first->waitForFinished(8000));
    // The second copy took the lock and shows its own tab.
    std::optional<QString> mine;
    EXPECT_TRUE(xt::waitFor([&] { return bool(mine = xt::stripWindow(second->processId())); }, 15000))
        << second->readAllStandardError().toStdString();
    EXPECT_EQ(second->state(), QProcess::Running);
}

// A runtime folder so deep that the socket's path is longer than a socket address holds
// (108 bytes): the second start still opens the running strip.
TEST_F(RealProgram, ASecondStartReachesTheStripThroughADeepRuntimeFolder) {
    writeThreeNotes();
    const QString deep = prog.path("run/" + QString(60, 'a') + "/" + QString(60, 'b'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_GT(QFile::encodeName(deep + "/Quorvane.sock").size(), 108);
    QProcess* first = prog.start({{"XDG_RUNTIME_DIR", deep}});
    std::optional<QString> id;
    ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(first->processId())); }));
    ASSERT_TRUE(xt::waitFor([&] { return QFileInfo::exists(deep + "/Quorvane.sock"); }));
    QProcess* second = prog.start({{"XDG_RUNTIME_DIR", deep}});
    ASSERT_TRUE(second->waitForFinished(8000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(*id).width() == 275; })) << "the running strip opened";
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Started without a runtime folder (su, some ssh sessions; or one named that is not
// there): no warning of Qt's about it; the program's own private folder serves, and a
// second start reaches the first.
TEST_F(RealProgram, WithoutARuntimeFolderNothingIsSaidAndASecondStartStillArrives) {
    writeThreeNotes();
    const QString own = QStringLiteral("/tmp/quorvane-%1").arg(::getuid());
    const bool ownWasThere = QFileInfo::exists(own);
    for (const QString& runtime : {QString(), prog.path("no-such-folder")}) {
        SCOPED_TRACE(runtime.toStdString());
        QProcess* first = prog.start({{"XDG_RUNTIME_DIR", runtime}});
        std::optional<QString> id;
        ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(first->processId())); }));
        QProcess* second = prog.start({{"XDG_RUNTIME_DIR", runtime}});
        ASSERT_TRUE(second->waitForFinished(8000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(*id).width() == 275; })) << "the running strip opened";
        ::kill(pid_t(first->processId()), SIGTERM);
        ASSERT_TRUE(first->waitForFinished(8000));
        const QString said = QString::fromUtf8(first->readAllStandardError() + second->readAllStandardError());
        EXPECT_FALSE(said.contains("QStandardPaths")) << said.toStdString();
        EXPECT_FALSE(said.contains("XDG_RUNTIME_DIR")) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(prog.path("no-such-folder")));
    }
    if (!ownWasThere) QDir(own).removeRecursively();
}

// Running in the desktop's session (its runtime folder), started again after su or from
// cron without one, or with another: the later start opens the running strip and ends;
// never a second copy on the same notes list and reminders.
TEST_F(RealProgram, AStartWithAnotherRuntimeFolderOrNoneReachesTheRunningCopy) {
    writeThreeNotes();
    const QString other = prog.path("other-runtime");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess* first = prog.start();
    std::optional<QString> id;
    ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(first->processId())); }));
    ASSERT_TRUE(xt::waitFor([&] { return QFileInfo::exists(prog.runtime() + "/Quorvane.sock"); }));
    for (const QString& runtime : {QString(), other}) {
        SCOPED_TRACE(runtime.toStdString());
        QProcess* second = prog.start({{"XDG_RUNTIME_DIR", runtime}});
        ASSERT_TRUE(second->waitForFinished(8000)) << "a second copy runs";
        EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
        EXPECT_TRUE(xt::waitFor([&] { return xt::geometry(*id).width() == 275; })) << "the running strip opened";
        EXPECT_EQ(first->state(), QProcess::Running);
    }
}

}  // namespace
