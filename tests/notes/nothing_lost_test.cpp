// Nothing typed is lost: autosave, failed saves, other programs' changes, bad input.
#include "platform/UserError.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "support/AsRoot.h"
#include "support/Fixture.h"

#include <QTabWidget>
#include <QDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NothingLost : public NotesFixture {
public:
    void oneNote(const QString& file, const QByteArray& content) {
        writeAll(file, content);
        writeAll(registry(), QString("[N]\nFileName=%1\n").arg(file).toUtf8());
    }
    PageInfo* note() { return form->NoteList.at(0); }
    void type(const QString& s) {
        QTextCursor c(memoOf(note())->document());
        c.movePosition(QTextCursor::End);
        c.insertText(s);
    }
};

TEST_F(NothingLost, EditsAreWrittenShortlyAfterTypingStops) {
    oneNote(path("n.txt"), "one\r\ntwo\r\n");
    start(/*autosaveDelayMs=*/50);
    type("three");
    EXPECT_EQ(readAll(path("n.txt")), "one\r\ntwo\r\n");  // not on every key
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("n.txt")) == "one\r\ntwo\r\nthree"; }, 3000));
    EXPECT_FALSE(textnote::isEdited(*note()));
    // Nothing to write: the file is left alone.
    const QDateTime written = QFileInfo(path("n.txt")).lastModified();
    QTest::qWait(200);
    EXPECT_EQ(QFileInfo(path("n.txt")).lastModified(), written);
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(NothingLost, AFailedSaveIsSaidOnceAndRetriedLater) {
    QDir().mkdir(path("folder"));
    oneNote(path("folder/n.txt"), "old");
    start(50);
    QDir(path("folder")).removeRecursively();
    type(" first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 3000));
    const QString said = prompts.texts("error").first();
    EXPECT_TRUE(said.contains("folder/n.txt"));
    EXPECT_TRUE(said.contains("找不到檔案或資料夾")) << said.toStdString();
    type(" second");
    QTest::qWait(300);
    EXPECT_EQ(prompts.count("error"), 1);  // not again for the same trouble
    EXPECT_EQ(memoOf(note())->toPlainText(), "old first second");
    QDir().mkdir(path("folder"));
    type(" third");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("folder/n.txt")) == "old first second third"; }, 3000));
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(form->isVisible() || !form->closedCleanly());
}

// A big note is written on another thread; typing on while it is written ends with the
// newest text in the file, written after the older one, with CRLF kept.
TEST_F(NothingLost, TypingOnWhileABigNoteIsWrittenEndsWithTheNewestText) {
    QByteArray big;
    for (int i = 0; i < 200000; ++i) big += "line of a long log " + QByteArray::number(i) + "\r\n";
    oneNote(path("big.log"), big);
    start(/*autosaveDelayMs=*/0);
    openStrip();  // a big note is filled once the strip is open
    ASSERT_TRUE(waitFilled(note()));
    for (int i = 0; i < 30; ++i) {
        type(QString::number(i % 10));
        QTest::qWait(1);  // autosaves start, some while the one before is still written
    }
    const QByteArray expected = big + "012345678901234567890123456789";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !note()->writingJob && readAll(path("big.log")) == expected; }, 20000));
    EXPECT_FALSE(textnote::isEdited(*note()));
    // Our own writes are not taken for another program's.
    form->notes().checkDiskChanges();
    EXPECT_EQ(memoOf(note())->toPlainText().size(), QString::fromUtf8(expected).remove('\r').size());
    EXPECT_TRUE(prompts.log.empty());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".big.log").size(), 0);
}

// The exit waits for an autosave in flight and writes what was typed after it.
TEST_F(NothingLost, ExitWaitsForAWriteInFlight) {
    QByteArray big;
    for (int i = 0; i < 200000; ++i) big += "entry " + QByteArray::number(i) + "\n";
    oneNote(path("big.txt"), big);
    start(/*autosaveDelayMs=*/-1);
    openStrip();  // a big note is filled once the strip is open
    ASSERT_TRUE(waitFilled(note()));
    type("A");
    form->notes().autosaveNow();  // written on another thread
    type("B");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->closedCleanly());
    EXPECT_EQ(readAll(path("big.txt")), big + "AB");
    EXPECT_TRUE(prompts.log.empty());
}

// A note behind the one in front is read when it is first shown: a change another
// program made before that is what it shows, and a note never shown is never written.
TEST_F(NothingLost, ANoteNotShownYetIsReadWhenShownAndNeverWrittenUnread) {
    writeAll(path("a.txt"), "a");
    writeAll(path("b.txt"), "b as it was");
    writeAll(path("c.txt"), "c as it was");
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n[C]\nFileName=%3\n")
                             .arg(path("a.txt"), path("b.txt"), path("c.txt"))
                             .toUtf8());
    start(/*autosaveDelayMs=*/0);
    form->show();
    EXPECT_EQ(form->NoteList[1]->Memo, nullptr);
    writeAll(path("b.txt"), "b written elsewhere");
    writeAll(path("c.txt"), "c written elsewhere");
    QTest::mouseClick(form->Pages->tabBar(), Qt::LeftButton, {}, form->Pages->tabBar()->tabRect(1).center());
    ASSERT_EQ(form->Pages->currentIndex(), 1);
    ASSERT_NE(form->NoteList[1]->Memo, nullptr);
    EXPECT_EQ(form->NoteList[1]->Memo->toPlainText(), "b written elsewhere");
    EXPECT_FALSE(textnote::isEdited(*form->NoteList[1]));
    writeAll(path("c.txt"), "c written again");
    EXPECT_TRUE(form->close());
    EXPECT_EQ(readAll(path("a.txt")), "a");
    EXPECT_EQ(readAll(path("b.txt")), "b written elsewhere");
    EXPECT_EQ(readAll(path("c.txt")), "c written again");
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(NothingLost, AnUneditedNoteShowsWhatAnotherProgramWrote) {
    oneNote(path("n.txt"), "before");
    start(50);
    QTest::qWait(20);
    writeAll(path("n.txt"), "written elsewhere\nline");
    form->notes().checkDiskChanges();
    EXPECT_EQ(memoOf(note())->toPlainText(), "written elsewhere\nline");
    EXPECT_FALSE(textnote::isEdited(*note()));
    EXPECT_TRUE(prompts.log.empty());
}

// Another program's text comes in where the user's cursor was: at the end if it was at the
// end, else at the same place (or the new end): the next key goes there, never to the start.
TEST_F(NothingLost, AnotherProgramsTextKeepsTheCursorWhereItWas) {
    const struct {
        const char* name;
        int right;  // keys Right from the start; -1: Ctrl+End
        const char* theirs;
        const char* typed;
    } cases[] = {
        {"at the end, a longer text", -1, "their longer text than before", "their longer text than before!"},
        {"at the end, a shorter text", -1, "th", "th!"},
        {"in the middle", 3, "their text", "the!ir text"},
        {"in the middle, a shorter text", 5, "th", "th!"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString("n%1.txt").arg(n++));
        oneNote(file, "before, a note");
        start(50);
        QPlainTextEdit* memo = memoOf(note());
        ASSERT_NE(memo, nullptr);
        memo->setFocus();
        if (c.right < 0) {
            QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        } else {
            QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < c.right; ++i) QTest::keyClick(memo, Qt::Key_Right);
        }
        QTest::qWait(20);
        // Written as an editor or a sync engine writes it: a new file renamed over the note.
        writeAll(file + ".other", c.theirs);
        ASSERT_EQ(::rename(QFile::encodeName(file + ".other").constData(), QFile::encodeName(file).constData()), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText() == c.theirs; }, 5000)) << memo->toPlainText().toStdString();
        QTest::keyClick(memo, '!');
        EXPECT_EQ(memo->toPlainText().toStdString(), c.typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(file) == c.typed; }, 3000)) << readAll(file).toStdString();
        EXPECT_TRUE(prompts.log.empty());
        EXPECT_TRUE(form->close());
        TearDown();
    }
}

TEST_F(NothingLost, BothChangedAsksAndCancelKeepsBoth) {
    oneNote(path("n.txt"), "base");
    start(50);
    QTest::qWait(20);
    writeAll(path("n.txt"), "theirs");
    prompts.answerOk(false);
    type(" mine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("ask") == 1; }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(readAll(path("n.txt")), "theirs");
    EXPECT_EQ(memoOf(note())->toPlainText(), "base mine");
    EXPECT_TRUE(form->Pages->tabText(0).endsWith('*'));
    // At exit the question comes again, and Cancel keeps the window.
    prompts.answerOk(false);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompts.count("ask"), 2);
    EXPECT_EQ(readAll(path("n.txt")), "theirs");
    // Typing on does not ask again while the file stays as it was answered for.
    type("!");
    QTest::qWait(300);
    EXPECT_EQ(prompts.count("ask"), 2);
    EXPECT_EQ(readAll(path("n.txt")), "theirs");
    // The exit's OK keeps both: theirs beside the note, the note's text in its file.
    prompts.answerOk(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(readAll(path("n.txt")), "base mine!");
    const QStringList copies = conflictCopies(dir.path(), "n");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(path(copies.first())), "theirs");
}

// Small file systems made for the test: full, then read-only. Each case runs as root, a
// user's run as root of a user and mount namespace of its own, and mounts its tmpfs.
class SmallFileSystem : public NothingLost {
protected:
    void mountSmall() {
        mnt = path("mnt");
        ASSERT_TRUE(QDir().mkdir(mnt));
        ASSERT_EQ(::mount("tmpfs", mnt.toUtf8().constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        NothingLost::TearDown();
        if (mounted) ::umount2(mnt.toUtf8().constData(), MNT_DETACH);
    }
    QString mnt;
    bool mounted = false;
};

TEST_F(SmallFileSystem, FullDiskKeepsTheOldFileAndTheTypedText) {
    RUN_AS_ROOT(qvtest::Needs::Root);
    mountSmall();
    const QByteArray old(8000, 'o');
    oneNote(mnt + "/n.txt", old);
    writeAll(mnt + "/filler", QByteArray(40000, 'f'));
    start(50);
    type(QString(30000, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 3000));
    EXPECT_TRUE(prompts.texts("error").first().contains("磁碟空間不足")) << prompts.texts("error").first().toStdString();
    EXPECT_EQ(readAll(mnt + "/n.txt"), old);
    EXPECT_EQ(QDir(mnt).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left behind
    QFile::remove(mnt + "/filler");
    type("y");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(mnt + "/n.txt").size() == old.size() + 30001; }, 3000));
}

TEST_F(SmallFileSystem, ReadOnlyFileSystemIsSaidAndNothingIsLost) {
    RUN_AS_ROOT(qvtest::Needs::Root);
    mountSmall();
    oneNote(mnt + "/n.txt", "kept");
    start(50);
    ASSERT_EQ(::mount("tmpfs", mnt.toUtf8().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    type(" typed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 3000));
    EXPECT_TRUE(prompts.texts("error").first().contains("唯讀")) << prompts.texts("error").first().toStdString();
    EXPECT_EQ(readAll(mnt + "/n.txt"), "kept");
    prompts.answerOk(false);
    EXPECT_FALSE(form->close());  // the exit asks, Cancel keeps the note
    EXPECT_EQ(memoOf(note())->toPlainText(), "kept typed");
}

// Registries and note files that are wrong in every way seen: each gives a clear
// result, no hang, no crash, and nothing is written over.
struct BadRegistry {
    const char* what;
    std::function<void(NothingLost*)> make;
    int notes;   // notes shown
    bool error;  // a notice is shown
};

class BadInput : public NothingLost {};

TEST_F(BadInput, RegistriesOfEveryKind) {
    const QString longPath = "/" + QString(5000, 'a') + ".txt";
    const std::vector<BadRegistry> cases = {
        {"binary garbage", [](NothingLost* t) {
             QByteArray junk;
             for (int i = 0; i < 5000; ++i) junk += char((i * 7919) % 256);
             writeAll(t->registry(), junk);
         }, 0, false},
        {"byte-order mark", [](NothingLost* t) {
             writeAll(t->path("a.txt"), "a");
             writeAll(t->registry(), "\xEF\xBB\xBF[A]\r\nFileName=" + t->path("a.txt").toUtf8() + "\r\n");
         }, 1, false},
        {"CR-only lines", [](NothingLost* t) {
             writeAll(t->path("a.txt"), "a");
             writeAll(t->registry(), "[A]\rFileName=" + t->path("a.txt").toUtf8() + "\r[B]\rFileName=" +
                                         t->path("a.txt").toUtf8() + "\r");
         }, 2, false},
        {"one line of 10 MB", [](NothingLost* t) { writeAll(t->registry(), QByteArray(10 * 1024 * 1024, 'z')); }, 0, false},
        {"100 MB file", [](NothingLost* t) {
             writeAll(t->registry(), "[A]\n");
             ASSERT_EQ(::truncate(t->registry().toUtf8().constData(), 100ll * 1024 * 1024), 0);
         }, 0, true},
        {"sections without keys and odd Component", [](NothingLost* t) {
             writeAll(t->path("a.txt"), "a");
             writeAll(t->registry(), "[Empty]\n[Also]\n;comment\n[A]\nComponent=yes\nFileName=" + t->path("a.txt").toUtf8() + "\n");
         }, 1, false},
        {"FileName is a folder, a FIFO, a device, missing, too long", [longPath](NothingLost* t) {
             QDir().mkdir(t->path("dir"));
             ::mkfifo(t->path("fifo").toUtf8().constData(), 0600);
             writeAll(t->registry(), QString("[D]\nFileName=%1\n[F]\nFileName=%2\n[Z]\nFileName=/dev/zero\n"
                                             "[M]\nFileName=%3\n[L]\nFileName=%4\n")
                                         .arg(t->path("dir"), t->path("fifo"), t->path("missing"), longPath)
                                         .toUtf8());
         }, 5, true},
        {"a path that is not UTF-8", [](NothingLost* t) {
             writeAll(t->registry(), "[A]\nFileName=/tmp/caf\xE9.txt\n");
         }, 0, true},
    };
    for (const BadRegistry& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        prompts.log.clear();
        c.make(this);
        const QByteArray before = QFileInfo(registry()).size() < 20 * 1024 * 1024 ? readAll(registry()) : QByteArray();
        start(-1);
        EXPECT_EQ(form->NoteList.size(), c.notes);
        EXPECT_EQ(form->Pages->count(), c.notes);
        EXPECT_EQ(prompts.count("error") > 0, c.error);
        EXPECT_TRUE(form->close());
        if (!before.isEmpty()) {
            EXPECT_EQ(readAll(registry()), before);
        }
        TearDown();
    }
}

TEST_F(BadInput, AHugeNoteFileIsRefusedNotRead) {
    writeAll(path("huge.log"), "x");
    ASSERT_EQ(::truncate(path("huge.log").toUtf8().constData(), qint64(textnote::kMaxNoteBytes) + 1), 0);
    writeAll(registry(), QString("[Huge]\nFileName=%1\n").arg(path("huge.log")).toUtf8());
    start(-1);
    ASSERT_EQ(form->NoteList.size(), 1);
    EXPECT_TRUE(form->NoteList[0]->writeProtected);
    EXPECT_TRUE(prompts.texts("error").first().contains("MiB"));
    EXPECT_TRUE(memoOf(form->NoteList[0])->toPlainText().isEmpty());
}

TEST_F(BadInput, NamesAndPathsWithAnyCharacterComeBackAsTheyWere) {
    const QStringList names{"a b", "it's \"quoted\"", "semi;colon", "key=value", "[brackets]", "中文筆記 ㄅ",
                            "tab\there", "a&b"};
    int i = 0;
    for (const QString& n : names) {
        const QString file = path(QString("檔案 %1 ;=[].txt").arg(i++));
        writeAll(file, n.toUtf8());
        registry::writeNote(registry(), n, true, file);
    }
    start(-1);
    ASSERT_EQ(form->NoteList.size(), names.size());
    for (int k = 0; k < names.size(); ++k) {
        EXPECT_EQ(noteName(form->NoteList[k]), names[k]);
        EXPECT_EQ(memoOf(showTab(k))->toPlainText(), names[k]);
    }
    EXPECT_TRUE(prompts.log.empty());
}

}  // namespace
