// The real program under Xvfb with openbox: a note typed over is brought back from its
// earlier versions with the keyboard, and Ctrl+Z takes the restore back; after a
// restart too.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <gtest/gtest.h>

namespace {

using xt::readAll;
using xt::writeAll;

class NoteVersions : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_X11(); }

    QString start() {
        proc = prog.start({{"XDG_STATE_HOME", prog.path("state")}});
        std::optional<QString> id;
        xt::waitFor([&] { return bool(id = xt::stripWindow(proc->processId())); });
        return id.value_or(QString());
    }
    void stop() {
        proc->terminate();
        ASSERT_TRUE(proc->waitForFinished(10000));
    }
    void openAndClickIntoTheMemo(const QString& id) {
        const QRect g = xt::geometry(id);
        xt::moveTo(QPoint(g.left() - 40, g.top() + 20), QPoint(g.left() + 40, g.top() + 20));
        ASSERT_TRUE(xt::waitFor([&] { return xt::geometry(id).width() == 275; }));
        xt::moveTo(QPoint(g.left() + 40, g.top() + 20), QPoint(1100, 300), 4);
        xt::xdo({"click", "1"});
        ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << xt::focusedName().toStdString();
        QThread::msleep(300);
    }
    static void keys(const QStringList& list) {
        for (const QString& k : list) {
            xt::xdo({"key", k});
            QThread::msleep(250);
        }
    }
    bool fileHolds(const QByteArray& bytes) {
        return xt::waitFor([&] { return readAll(prog.path("a.txt")) == bytes; }, 10000);
    }
    // The versions dialog of note A is up and has the keyboard.
    void dialogUp() {
        ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("版本記錄：A"); }))
            << "the keyboard is on " << xt::focusedName().toStdString();
        QThread::msleep(300);
    }
    // From the list: the chosen version shown, then 「還原這個版本」.
    void restoreChosen() { keys({"Tab", "Tab", "space"}); }
    QStringList versions() {
        QDir d(prog.path("state/quorvane/versions"));
        QStringList out;
        for (const QString& f : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& v : QDir(d.filePath(f)).entryList({"*.txt"}, QDir::Files, QDir::Name | QDir::Reversed))
                out << QString::fromUtf8(readAll(d.filePath(f) + '/' + v));
        return out;  // newest first
    }

    xt::Program prog;
    QProcess* proc = nullptr;
};

TEST_F(NoteVersions, TypedOverTextComesBackFromItsVersionsAndCtrlZTakesTheRestoreBack) {
    const QByteArray old = "the old text\nsecond line\n";
    writeAll(prog.path("a.txt"), old);
    writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8());
    QString id = start();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);

    // Select all and type over it: the autosave writes the new text, the old is a version.
    keys({"ctrl+a"});
    xt::xdo({"type", "new words"});
    ASSERT_TRUE(fileHolds("new words")) << readAll(prog.path("a.txt")).toStdString();
    ASSERT_TRUE(xt::waitFor([&] { return versions() == QStringList{QString::fromUtf8(old)}; }))
        << versions().join("|").toStdString();

    // Ctrl+Shift+H in the memo: the list, newest first; the old text restored as one edit.
    keys({"ctrl+shift+h"});
    dialogUp();
    restoreChosen();
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; })) << "the dialog stayed";
    QThread::msleep(300);
    EXPECT_TRUE(fileHolds(old)) << readAll(prog.path("a.txt")).toStdString();
    // What the restore replaced is kept too.
    EXPECT_TRUE(xt::waitFor([&] { return versions().value(0) == "new words"; })) << versions().join("|").toStdString();
    keys({"ctrl+z"});
    EXPECT_TRUE(fileHolds("new words")) << readAll(prog.path("a.txt")).toStdString();
    stop();

    // After a restart: through the window's menu (「版本記錄…」 comes just before the last
    // two items), the older version, second in the list.
    id = start();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    const QRect g = xt::geometry(id);
    xt::moveTo(QPoint(1100, 300), QPoint(g.left() + 100, g.top() + 424), 6);
    xt::xdo({"click", "3"});
    QThread::msleep(500);
    keys({"Up", "Up", "Return"});
    dialogUp();
    keys({"Down"});
    restoreChosen();
    EXPECT_TRUE(fileHolds(old)) << readAll(prog.path("a.txt")).toStdString();
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }));
    QThread::msleep(500);  // the program takes the keyboard's return in before the key
    keys({"ctrl+z"});
    EXPECT_TRUE(fileHolds("new words")) << readAll(prog.path("a.txt")).toStdString();
    stop();
    EXPECT_EQ(readAll(prog.path("a.txt")), "new words");
}

}  // namespace
