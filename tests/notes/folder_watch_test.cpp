// The watch on the notes' folders: a look asked for while a question is up is never dropped,
// a note whose file (or folder) comes after it was shown comes alive, and a stream of
// changes in the folder does not keep an open note from showing its new text.
#include "notes/FolderWatch.h"
#include "notes/NoteBook.h"
#include "support/Fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void arriveByRename(const QString& file, const QByteArray& bytes) {
    const QFileInfo info(file);
    const QString temp = info.absolutePath() + "/.syncthing." + info.fileName() + ".tmp";
    writeAll(temp, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()), 0);
}

QByteArray section(const QString& name, const QString& file) {
    return QString("[%1]\nComponent=1\nFileName=%2\n").arg(name, file).toUtf8();
}

class FolderWatchTest : public NotesFixture {
public:
    QStringList tabNames() const {
        QStringList out;
        for (const PageInfo* e : form->NoteList) out << e->Name;
        return out;
    }
    PageInfo* note(const QString& name) const {
        for (PageInfo* e : form->NoteList)
            if (e->Name == name) return e;
        return nullptr;
    }
    QPlainTextEdit* shown(const QString& name) {
        PageInfo* e = note(name);
        if (!e) return nullptr;
        form->Pages->setCurrentIndex(form->NoteList.indexOf(e));
        return memoOf(e);
    }
    bool within(int ms, const std::function<bool()>& done) { return QTest::qWaitFor(done, ms); }
};

// A notice at the start (a note that cannot be read) is up while the other machine's notes
// list arrives: once it is closed, the new note shows.
TEST_F(FolderWatchTest, AChangeOfTheNotesListWhileAStartUpNoticeIsUpIsShown) {
    writeAll(path("c.txt"), "c text\n");
    writeAll(registry(), section("A", "missing.txt"));
    prompts.whileNotice.push_back([&] {
        QTest::qWait(400);  // the start's look at the folder comes due meanwhile
        arriveByRename(registry(), section("A", "missing.txt") + section("C", "c.txt"));
        QTest::qWait(1200);  // and the folder's look
    });
    start(/*autosaveDelayMs=*/100);
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(within(2000, [&] { return tabNames() == QStringList({"A", "C"}); })) << tabNames().join(',').toStdString();
}

// A note whose file is missing when shown is empty and read-only; when the file arrives it
// shows its text and takes typing, which is written to it.
TEST_F(FolderWatchTest, ANoteWhoseFileArrivesAfterItWasShownComesAlive) {
    writeAll(registry(), section("N", "n.txt"));
    start(/*autosaveDelayMs=*/50);
    QPlainTextEdit* memo = shown("N");
    ASSERT_TRUE(memo);
    ASSERT_TRUE(memo->isReadOnly());
    arriveByRename(path("n.txt"), "arrived\n");
    ASSERT_TRUE(within(2000, [&] { return memo->toPlainText() == "arrived\n"; })) << memo->toPlainText().toStdString();
    EXPECT_FALSE(memo->isReadOnly());
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "typed");
    EXPECT_TRUE(within(2000, [&] { return readAll(path("n.txt")) == "arrived\ntyped"; })) << readAll(path("n.txt")).toStdString();
}

// A note's folder that is not there at the start (the other machine has not sent it yet):
// once it comes, its note is read when shown, and the other machine's edits show in it.
TEST_F(FolderWatchTest, ANotesFolderThatAppearsAfterTheStartIsWatched) {
    writeAll(path("a.txt"), "a text\n");
    writeAll(registry(), section("A", "a.txt") + section("N", "later/deeper/n.txt"));
    start(/*autosaveDelayMs=*/50);
    ASSERT_TRUE(QDir().mkpath(path("later/deeper")));
    writeAll(path("later/deeper/n.txt"), "first\n");
    QTest::qWait(600);
    QPlainTextEdit* memo = shown("N");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), "first\n");
    EXPECT_TRUE(form->notes().watchedFolders().contains(path("later/deeper")))
        << form->notes().watchedFolders().join(',').toStdString();
    arriveByRename(path("later/deeper/n.txt"), "second, from B\n");
    EXPECT_TRUE(within(2000, [&] { return memo->toPlainText() == "second, from B\n"; })) << memo->toPlainText().toStdString();
    // The folders removed and made again (an engine does that): watched again as they come.
    ASSERT_TRUE(QDir(path("later")).removeRecursively());
    QTest::qWait(400);
    ASSERT_TRUE(QDir().mkpath(path("later/deeper")));
    QTest::qWait(400);
    arriveByRename(path("later/deeper/n.txt"), "third, from B\n");
    EXPECT_TRUE(within(2000, [&] { return memo->toPlainText() == "third, from B\n"; })) << memo->toPlainText().toStdString();
}

// Another file arrives in the folder every 100 ms, on and on: an open, unedited note still
// shows its new text within a second or so of its change.
TEST_F(FolderWatchTest, AStreamOfChangesDoesNotStarveTheLook) {
    writeAll(path("n.txt"), "before\n");
    writeAll(registry(), section("N", "n.txt"));
    start(/*autosaveDelayMs=*/100);
    QPlainTextEdit* memo = shown("N");
    ASSERT_TRUE(memo);
    int arrived = 0;
    QTimer storm;
    QObject::connect(&storm, &QTimer::timeout, [&] { arriveByRename(path(QString("other-%1.txt").arg(arrived++ % 5)), "x"); });
    storm.start(100);
    QTest::qWait(300);
    QElapsedTimer t;
    t.start();
    arriveByRename(path("n.txt"), "after\n");
    const bool shownInTime = within(FolderWatch::kLongestWaitMs + 700, [&] { return memo->toPlainText() == "after\n"; });
    const qint64 ms = t.elapsed();
    const bool stormOn = storm.isActive();
    storm.stop();
    EXPECT_TRUE(shownInTime) << "not shown " << ms << " ms after its change";
    EXPECT_TRUE(stormOn);
    std::printf("shown %lld ms after its change, %d other files arrived meanwhile\n", (long long)ms, arrived);
}

// The other machine renames B to Beta while B holds unsaved typing here (and A to Alpha,
// unedited): a section whose file is the same is the same note, so each tab follows its new
// name; no note is listed twice, and the typing goes to the file.
TEST_F(FolderWatchTest, ANoteRenamedElsewhereFollowsTheNewNameWithItsTyping) {
    writeAll(path("a.txt"), "a text\n");
    writeAll(path("b.txt"), "b text\n");
    writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
    start(/*autosaveDelayMs=*/-1);  // the typing stays unsaved while the list changes
    QPlainTextEdit* b = shown("B");
    ASSERT_TRUE(b);
    b->moveCursor(QTextCursor::End);
    QTest::keyClicks(b, "typed here");
    const QByteArray renamed = section("Alpha", "a.txt") + section("Beta", "b.txt");
    arriveByRename(registry(), renamed);
    ASSERT_TRUE(within(2000, [&] { return tabNames() == QStringList({"Alpha", "Beta"}); })) << tabNames().join(',').toStdString();
    QTest::qWait(500);
    EXPECT_EQ(tabNames(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(memoOf(note("Beta")), b);
    EXPECT_EQ(b->toPlainText(), "b text\ntyped here");
    EXPECT_EQ(readAll(registry()), renamed);
    EXPECT_TRUE(prompts.log.empty()) << prompts.log.front().text.toStdString();
    QStringList failed;
    EXPECT_TRUE(form->notes().saveEditedNotes(&failed)) << failed.join('\n').toStdString();
    EXPECT_EQ(readAll(path("b.txt")), "b text\ntyped here");
    EXPECT_EQ(readAll(registry()), renamed);
}

}  // namespace
