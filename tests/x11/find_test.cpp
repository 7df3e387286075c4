// Finding a note among thousands in the real program under Xvfb with openbox: xdotool keys
// on the real window, what they did read back from the note files.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using xt::readAll;
using xt::writeAll;

constexpr int kNotes = 3000;
constexpr int kTheOne = 2718;  // the only note that holds the word

class FindReal : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }

    QString file(int n) const { return prog.path(QStringLiteral("notes/n%1.txt").arg(n)); }
    static QByteArray text(int n) {
        return QStringLiteral("筆記 %1 的第一行\nsecond line\n%2").arg(n).arg(n == kTheOne ? "the quokka lives here\n" : "").toUtf8();
    }

    void writeNotes() {
        QByteArray reg;
        for (int n = 1; n <= kNotes; ++n) {
            writeAll(file(n), text(n));
            reg += QStringLiteral("[筆記%1]\nComponent=1\nFileName=%2\n").arg(n).arg(file(n)).toUtf8();
        }
        writeAll(prog.registry(), reg);
    }

    // Keys, with a pause after each for the program to take it in.
    static void keys(const QStringList& list) {
        for (const QString& k : list) {
            xt::xdo({"key", k});
            QThread::msleep(300);
        }
    }
    static void type(const QString& text) {
        xt::xdo({"type", "--delay", "60", text});
        QThread::msleep(400);
    }

    // The files that are no longer as written at the start, by number.
    QList<int> changedNotes() const {
        QList<int> out;
        for (int n = 1; n <= kNotes; ++n)
            if (readAll(file(n)) != text(n)) out << n;
        return out;
    }

    xt::Program prog;
    QProcess* proc = nullptr;
};

TEST_F(FindReal, AWordOnlyOneNoteOfThreeThousandHoldsBringsItToTheFrontSelected) {
    writeNotes();
    proc = prog.start();
    std::optional<QString> id;
    ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(proc->processId())); }, 20000));
    // Open the strip under the pointer and click into the first note's memo.
    const QRect g = xt::geometry(*id);
    xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
    ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(*id).width() == 275; }));
    xt::moveTo(QPoint(g.left() + 40, g.top() + 20), QPoint(1100, 300), 4);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << xt::focusedName().toStdString();
    const QRect open = xt::geometry(*id);

    // The first note edited a second ago: found by its new word.
    keys({"ctrl+End"});
    type("kiwifruit");
    QThread::msleep(1000);
    keys({"ctrl+f"});
    type("kiwifruit");
    keys({"Return"});
    type("K");  // over the selected word: the keyboard is in that memo, the word selected
    ASSERT_TRUE(xt::waitFor([&] { return readAll(file(1)) == text(1) + "K"; }))
        << readAll(file(1)).toStdString();

    // Ctrl+F, the word that only note 2,718 holds, Enter: that note in front, the word
    // selected, the keyboard in its memo.
    keys({"ctrl+f"});
    type("QUOKKA");
    keys({"Return"});
    type("wallaby");
    const QByteArray expected = QStringLiteral("筆記 %1 的第一行\nsecond line\nthe wallaby lives here\n").arg(kTheOne).toUtf8();
    EXPECT_TRUE(xt::waitFor([&] { return readAll(file(kTheOne)) == expected; }, 10000))
        << readAll(file(kTheOne)).toStdString();

    // Ctrl+F, something else chosen, Escape: the strip as it was, the keyboard where it
    // was (the next key goes on after "wallaby").
    keys({"ctrl+f"});
    type("second");
    keys({"Down", "Down", "Escape"});
    type("!");
    const QByteArray after = QStringLiteral("筆記 %1 的第一行\nsecond line\nthe wallaby! lives here\n").arg(kTheOne).toUtf8();
    EXPECT_TRUE(xt::waitFor([&] { return readAll(file(kTheOne)) == after; }, 10000))
        << readAll(file(kTheOne)).toStdString();
    EXPECT_EQ(xt::geometry(*xt::stripWindow(proc->processId())), open);

    // A second start with --find: the running copy opens its field, the keyboard in it.
    {
        QProcess second;
        QProcessEnvironment env = proc->processEnvironment();
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(prog.dir.path());
        second.start(prog.path("quorvane"), {"--find"});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitCode(), 0);
    }
    QThread::msleep(500);
    type("42");
    keys({"Return"});
    type("@");  // found by its name first; in its text the match is selected too
    EXPECT_TRUE(xt::waitFor([&] { return readAll(file(42)) == QByteArray(text(42)).replace("42", "@"); }, 10000))
        << readAll(file(42)).toStdString();

    ::kill(pid_t(proc->processId()), SIGTERM);
    ASSERT_TRUE(proc->waitForFinished(15000));
    EXPECT_EQ(changedNotes(), (QList<int>{1, 42, kTheOne}));
}

// Ctrl+F from inside a web page (the browser, once shown, replaces the strip's X window):
// the field opens, and Enter takes the keyboard to the text note found.
TEST_F(FindReal, CtrlFFromInsideAWebPageFindsATextNote) {
    writeAll(prog.path("page.html"), "<html><body><h1>網頁筆記</h1><p>a page</p></body></html>");
    writeAll(prog.path("a.txt"), "nothing here\n");
    writeAll(prog.path("b.txt"), "the platypus swims\n");
    writeAll(prog.registry(), QStringLiteral("[頁]\nComponent=0\nFileName=%1\n[A]\nComponent=1\nFileName=%2\n"
                                             "[B]\nComponent=1\nFileName=%3\n")
                                  .arg(prog.path("page.html"), prog.path("a.txt"), prog.path("b.txt"))
                                  .toUtf8());
    proc = prog.start();
    std::optional<QString> id;
    ASSERT_TRUE(xt::waitFor([&] { return bool(id = xt::stripWindow(proc->processId())); }, 20000));
    const QRect g = xt::geometry(*id);
    xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
    // The page in front: the browser comes and Qt replaces the strip's X window.
    std::optional<QString> now;
    ASSERT_TRUE(xt::waitFor([&] {
        now = xt::stripWindow(proc->processId());
        return now && *now != *id && xt::geometry(*now).width() == 275;
    }, 30000));
    QThread::msleep(1500);  // the page loaded and drawn
    const QRect open = xt::geometry(*now);
    xt::moveTo(QPoint(open.left() + 40, open.top() + 20), QPoint(open.left() + 130, open.top() + 200), 4);
    xt::xdo({"click", "1"});  // into the page
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << xt::focusedName().toStdString();
    QThread::msleep(500);
    keys({"ctrl+f"});
    type("platypus");
    keys({"Return"});
    type("X");
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("b.txt")) == "the X swims\n"; }, 10000))
        << readAll(prog.path("b.txt")).toStdString();
    ::kill(pid_t(proc->processId()), SIGTERM);
    ASSERT_TRUE(proc->waitForFinished(15000));
    EXPECT_EQ(readAll(prog.path("a.txt")), "nothing here\n");
}

}  // namespace
