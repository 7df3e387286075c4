// The real program under Xvfb with openbox: a note typed over is brought back from its
// earlier versions with the keyboard, and Ctrl+Z takes the restore back; after a
// restart too.
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>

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
        xt::openAndClickIntoTheMemo(id);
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

    // After a restart: through the window's menu (「版本記錄…」 after 增加時間提示), the older
    // version, second in the list.
    id = start();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    const QRect g = xt::geometry(id);
    xt::moveTo(QPoint(1100, 300), QPoint(g.left() + 100, g.top() + 424), 6);
    xt::xdo({"click", "3"});
    QThread::msleep(500);
    keys(xt::menuKeys("版本記錄…", {"Return"}));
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

// The strip's popup menu on its bare surface, below the notes.
void popupMenu(const QRect& strip) {
    xt::moveTo(QPoint(1100, 300), QPoint(strip.left() + 100, strip.top() + 424), 6);
    xt::xdo({"click", "3"});
    QThread::msleep(500);
}

QString reminderOf(const QByteArray& file, const QString& note) {
    for (const QByteArray& line : file.split('\n'))
        if (line.endsWith(" " + note.toUtf8())) return QString::fromUtf8(line);
    return QString();
}

// A kept reminder's due time, ms since 1970.
qint64 dueOf(const QString& line) {
    const QDateTime t = QDateTime::fromString(line.section(' ', 0, 0), Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : -1000000;
}

TEST_F(NoteVersions, ADeletedNoteWithAReminderComesBackAsItWas) {
    writeAll(prog.path("a.txt"), "alpha\n");
    writeAll(prog.path("b.txt"), "beta\n");
    writeAll(prog.path("c.txt"), "gamma\n");
    const QByteArray a = QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8();
    // B's section as a hand left it: a comment, a key of its own, blanks, CR LF.
    const QByteArray b = QString("[ B ]  \r\n; shopping\r\nComponent = 1\r\nFileName=%1\r\nColour=red\r\n\r\n")
                             .arg(prog.path("b.txt")).toUtf8();
    const QByteArray c = QString("[C]\nComponent=1\nFileName=%1\n").arg(prog.path("c.txt")).toUtf8();
    writeAll(prog.registry(), a + b + c);
    const QString id = start();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    keys({"ctrl+Tab"});  // B in front
    const QRect g = xt::geometry(id);

    // A reminder on B in an hour, through the menu's 增加時間提示 and the custom-time dialog.
    popupMenu(g);
    keys(xt::menuKeys("增加時間提示", {"Return"}));
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName().startsWith("Form2"); })) << xt::focusedName().toStdString();
    QThread::msleep(300);
    for (const char* k : {"1", "Return", "0", "Return", "0", "Return", "Return"}) {
        if (QByteArray(k) == "Return") xt::xdo({"key", "Return"});
        else xt::xdo({"type", k});
        QThread::msleep(150);
    }
    const QString remindersFile = prog.path("quorvane.reminders");
    ASSERT_TRUE(xt::waitFor([&] { return !reminderOf(readAll(remindersFile), "B").isEmpty(); }))
        << readAll(remindersFile).toStdString();
    const QString reminder = reminderOf(readAll(remindersFile), "B");

    // 「刪除」 beside 「新增」, and OK.
    xt::moveTo(QPoint(1100, 300), QPoint(g.left() + 72, g.top() + 32), 4);
    xt::xdo({"click", "1"});
    ASSERT_TRUE(xt::waitFor([] { return !xt::visibleWindow(QStringLiteral("刪除note")).isEmpty(); }));
    QThread::msleep(300);
    keys({"Return"});
    ASSERT_TRUE(xt::waitFor([&] { return readAll(prog.registry()) == a + c; })) << readAll(prog.registry()).toStdString();
    ASSERT_TRUE(xt::waitFor([&] { return reminderOf(readAll(remindersFile), "B").isEmpty(); }));

    // 「最近刪除的筆記…」 → 「復原」.
    popupMenu(g);
    keys(xt::menuKeys("最近刪除的筆記…", {"Return"}));
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("最近刪除的筆記"); }))
        << xt::focusedName().toStdString();
    QThread::msleep(300);
    keys({"Tab", "space"});
    // Its section back at the end, byte for byte; the others as they were.
    ASSERT_TRUE(xt::waitFor([&] { return readAll(prog.registry()) == a + c + b; })) << readAll(prog.registry()).toStdString();
    // Its reminder, due when it was.
    EXPECT_TRUE(xt::waitFor([&] { return std::abs(dueOf(reminderOf(readAll(remindersFile), "B")) - dueOf(reminder)) < 1000; }))
        << readAll(remindersFile).toStdString() << " was " << reminder.toStdString();
    // Its tab in front with its text: typing goes into it.
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }));
    QThread::msleep(500);
    xt::xdo({"type", "bread "});
    EXPECT_TRUE(xt::waitFor([&] { return readAll(prog.path("b.txt")) == "bread beta\n"; }, 10000))
        << readAll(prog.path("b.txt")).toStdString();
    EXPECT_EQ(readAll(prog.path("a.txt")), "alpha\n");
    EXPECT_EQ(readAll(prog.path("c.txt")), "gamma\n");
    // Brought back once: its entry is gone from the deleted notes.
    EXPECT_TRUE(QDir(prog.path("state/quorvane/deleted")).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    stop();
}

TEST_F(NoteVersions, ANoteWhoseFileAnotherProgramRemovedComesBackFromItsNewestVersion) {
    writeAll(prog.path("a.txt"), "first\n");
    writeAll(prog.registry(), QString("[A]\nComponent=1\nFileName=%1\n").arg(prog.path("a.txt")).toUtf8());
    QString id = start();
    ASSERT_FALSE(id.isEmpty());
    openAndClickIntoTheMemo(id);
    keys({"ctrl+End"});
    xt::xdo({"type", "second"});
    ASSERT_TRUE(fileHolds("first\nsecond"));
    ASSERT_TRUE(xt::waitFor([&] { return versions() == QStringList{"first\n"}; }));
    stop();
    // Another program removes the file; the next start says it cannot be read.
    ASSERT_TRUE(QFile::remove(prog.path("a.txt")));
    proc = prog.start({{"XDG_STATE_HOME", prog.path("state")}});
    // The notice of the missing file comes before the strip: answered with Return.
    std::optional<QString> found;
    ASSERT_TRUE(xt::waitFor([&] {
        if ((found = xt::stripWindow(proc->processId()))) return true;
        if (!xt::tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(proc->processId())}).trimmed().isEmpty()) {
            QThread::msleep(300);
            xt::xdo({"key", "Return"});
        }
        return false;
    }, 15000));
    id = *found;
    openAndClickIntoTheMemo(id);
    popupMenu(xt::geometry(id));
    keys(xt::menuKeys("最近刪除的筆記…", {"Return"}));
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == QStringLiteral("最近刪除的筆記"); }))
        << xt::focusedName().toStdString();
    QThread::msleep(300);
    keys({"Tab", "space"});
    EXPECT_TRUE(fileHolds("first\n")) << readAll(prog.path("a.txt")).toStdString();
    // The note is writable again, with that text.
    ASSERT_TRUE(xt::waitFor([] { return xt::focusedName() == "Form1"; }));
    QThread::msleep(500);
    keys({"ctrl+End"});
    xt::xdo({"type", "again"});
    EXPECT_TRUE(fileHolds("first\nagain")) << readAll(prog.path("a.txt")).toStdString();
    stop();
}

}  // namespace
