// The real program on the test's X server: while one of its questions is up no second
// box comes (its windows counted among the window manager's clients), and the answer
// given is the one acted on. The autosave comes due while the question is up.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

using xt::readAll;
using xt::writeAll;

// The program's windows the window manager lists, mapped, other than the strip.
QStringList boxIds(qint64 pid, const QString& strip) {
    const QString list = xt::tool("xprop", {"-root", "_NET_CLIENT_LIST"});
    QStringList out;
    const QRegularExpression re("0x[0-9a-fA-F]+");
    for (auto it = re.globalMatch(list); it.hasNext();) {
        const QString id = QString::number(it.next().captured().toULongLong(nullptr, 16));
        if (id == strip) continue;
        const QString p = xt::tool("xprop", {"-id", id, "_NET_WM_PID"});
        if (!p.contains(QString("= %1").arg(pid))) continue;
        if (xt::tool("xwininfo", {"-id", id}).contains("IsViewable")) out << id;
    }
    return out;
}

int boxes(qint64 pid, const QString& strip) { return int(boxIds(pid, strip).size()); }

class OneBox : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X11();
        writeAll(prog.path("a.txt"), "alpha\n");
        writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8());
        p = prog.start();
        std::optional<QString> id;
        ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(p->processId())); }));
        strip = *id;
        const QRect g = xt::geometry(strip);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
        ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(strip).width() == 275; }));
        // Typing at the note's end, then another program rewrites its file.
        xt::moveTo(QPoint(g.left() + 40, g.top() + 20), QPoint(1100, 300), 4);
        xt::xdo({"click", "1"});
        xt::xdo({"key", "ctrl+End"});
        xt::xdo({"type", "typed"});
        writeAll(prog.path("a.txt"), "theirs\n");
    }
    void TearDown() override {
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    // The most boxes seen at once while watching for ms, once the first is up.
    int mostBoxesOver(int ms) {
        if (!xt::waitFor([&] { return boxes(p->processId(), strip) >= 1; })) return 0;
        int most = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            most = std::max(most, boxes(p->processId(), strip));
            QThread::msleep(100);
        }
        return most;
    }
    // Escape into the box that is up (given the keyboard first: on a busy machine it may
    // not have it yet), until that box has gone; a box that comes after it is left alone.
    void answerEscape() {
        const QStringList up = boxIds(p->processId(), strip);
        ASSERT_EQ(up.size(), 1);
        const QString box = up.first();
        auto gone = [&] { return !boxIds(p->processId(), strip).contains(box); };
        for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
            xt::xdo({"windowactivate", "--sync", box});
            QThread::msleep(200);
            xt::xdo({"key", "Escape"});
            xt::waitFor(gone, 3000);
        }
        ASSERT_TRUE(gone());
    }

    xt::Program prog;
    QProcess* p = nullptr;
    QString strip;
};

TEST_F(OneBox, DeleteOnAnEditedNoteWhoseFileChangedAsksOneThingAtATime) {
    // "刪除" beside "新增" at the strip's top left, before the autosave is due.
    xt::moveTo(QPoint(1100, 300), QPoint(1005 + 72, 25 + 32), 4);
    xt::xdo({"click", "1"});
    EXPECT_EQ(mostBoxesOver(2500), 1) << "a second box over 「您確定要刪除此筆note?」";
    answerEscape();  // not deleted
    // Then the autosave's question alone; its Escape keeps both as they are.
    EXPECT_EQ(mostBoxesOver(1500), 1);
    answerEscape();
    QThread::msleep(1500);
    EXPECT_EQ(boxes(p->processId(), strip), 0);
    EXPECT_EQ(readAll(prog.path("a.txt")), "theirs\n");
    EXPECT_TRUE(readAll(prog.registry()).contains("[A]"));
}

TEST_F(OneBox, TheExitOnAnEditedNoteWhoseFileChangedAsksOneThingAtATime) {
    // "X" at the strip's top right, before the autosave is due.
    xt::moveTo(QPoint(1100, 300), QPoint(1005 + 258 + 8, 25 + 8), 6);
    xt::xdo({"click", "1"});
    EXPECT_EQ(mostBoxesOver(2500), 1) << "a second box over the exit's question";
    answerEscape();  // not now: the window stays
    QThread::msleep(1500);
    EXPECT_EQ(boxes(p->processId(), strip), 0);
    EXPECT_EQ(p->state(), QProcess::Running);
    EXPECT_EQ(readAll(prog.path("a.txt")), "theirs\n");
}

}  // namespace
