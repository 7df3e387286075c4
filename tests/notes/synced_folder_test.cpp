// The notes in a folder that a sync engine carries between machines: a note and the notes
// list changed by the engine show within two seconds, its conflict copies are told of once
// and can be opened, a conflicting notes list is merged, and nothing is ever deleted.
#include "notes/NoteBook.h"
#include "support/Fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// What a sync engine does: the new content in a temporary beside the file, renamed over it.
void arriveByRename(const QString& file, const QByteArray& bytes) {
    const QFileInfo info(file);
    const QString temp = info.absolutePath() + "/.syncthing." + info.fileName() + ".tmp";
    writeAll(temp, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()), 0);
}

QByteArray section(const QString& name, const QString& file, int component = 1) {
    return QString("[%1]\nComponent=%2\nFileName=%3\n").arg(name).arg(component).arg(file).toUtf8();
}

class SyncedFolder : public NotesFixture {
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
    // The memo of the note, its tab brought to the front by a click on the tab.
    QPlainTextEdit* shown(const QString& name) {
        PageInfo* e = note(name);
        if (!e) return nullptr;
        form->Pages->setCurrentIndex(form->NoteList.indexOf(e));
        return memoOf(e);
    }
    // Waits without moving the pointer or activating the window: only the program's own
    // watch can bring the change in.
    bool within2s(const std::function<bool()>& done) { return QTest::qWaitFor(done, 2000); }
    void restart() {
        TearDown();
        prompts.log.clear();
        start(/*autosaveDelayMs=*/100);
    }
};

TEST_F(SyncedFolder, AnOpenUneditedNoteShowsTheFileAsAnotherMachineLeftIt) {
    writeAll(path("shared.txt"), "before\n");
    writeAll(path("other.txt"), "other\n");
    writeAll(registry(), section("shared", "shared.txt") + section("other", "other.txt"));
    start(/*autosaveDelayMs=*/100);
    QPlainTextEdit* memo = shown("shared");
    ASSERT_TRUE(memo);
    ASSERT_EQ(memo->toPlainText(), "before\n");

    // Renamed over it (the watch is on the folder, so it goes on after the first one).
    for (const char* text : {"from B\n", "from B, again\n"}) {
        SCOPED_TRACE(text);
        QElapsedTimer t;
        t.start();
        arriveByRename(path("shared.txt"), text);
        EXPECT_TRUE(within2s([&] { return memo->toPlainText() == QString::fromUtf8(text); }))
            << memo->toPlainText().toStdString();
        std::printf("shown %lld ms after the file changed\n", (long long)t.elapsed());
    }
    // An edited note is not reloaded: its own text stays (the save then asks).
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "mine");
    arriveByRename(path("shared.txt"), "third from B\n");
    QTest::qWait(800);
    EXPECT_TRUE(memo->toPlainText().endsWith("mine")) << memo->toPlainText().toStdString();
    EXPECT_TRUE(prompts.log.empty() || prompts.log.front().kind == "ask");
}

TEST_F(SyncedFolder, TheNotesListChangedElsewhereShowsWithinTwoSeconds) {
    writeAll(path("a.txt"), "a text\n");
    writeAll(path("b.txt"), "b text\n");
    writeAll(path("c.txt"), "c text\n");
    writeAll(path("b2.txt"), "b's other file\n");
    writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
    start(/*autosaveDelayMs=*/100);
    ASSERT_EQ(tabNames(), (QStringList{"A", "B"}));

    // Added elsewhere.
    arriveByRename(registry(), section("A", "a.txt") + section("B", "b.txt") + section("C", "c.txt"));
    ASSERT_TRUE(within2s([&] { return tabNames() == QStringList({"A", "B", "C"}); })) << tabNames().join(',').toStdString();
    QPlainTextEdit* c = shown("C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->toPlainText(), "c text\n");

    // Bound to another file elsewhere.
    arriveByRename(registry(), section("A", "a.txt") + section("B", "b2.txt") + section("C", "c.txt"));
    ASSERT_TRUE(within2s([&] { return note("B") && note("B")->FileName == path("b2.txt"); }));
    QPlainTextEdit* b = shown("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toPlainText(), "b's other file\n");
    EXPECT_EQ(tabNames(), (QStringList{"A", "B", "C"}));

    // Removed elsewhere.
    arriveByRename(registry(), section("A", "a.txt") + section("C", "c.txt"));
    ASSERT_TRUE(within2s([&] { return tabNames() == QStringList({"A", "C"}); })) << tabNames().join(',').toStdString();
    EXPECT_EQ(readAll(path("b2.txt")), "b's other file\n");  // the file is not ours to delete
    EXPECT_TRUE(prompts.log.empty()) << prompts.log.front().text.toStdString();
}

TEST_F(SyncedFolder, ANoteRemovedElsewhereWhileEditedHereKeepsItsTabAndItsText) {
    writeAll(path("a.txt"), "a text\n");
    writeAll(path("b.txt"), "b text\n");
    writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
    start(/*autosaveDelayMs=*/-1);  // the edit stays unsaved while the list changes
    QPlainTextEdit* b = shown("B");
    ASSERT_TRUE(b);
    b->moveCursor(QTextCursor::End);
    QTest::keyClicks(b, "typed here");

    arriveByRename(registry(), section("A", "a.txt"));
    ASSERT_TRUE(within2s([&] { return prompts.count("message") == 1; }));
    EXPECT_TRUE(prompts.texts("message").first().contains("「B」")) << prompts.texts("message").first().toStdString();
    EXPECT_EQ(tabNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(b->toPlainText(), "b text\ntyped here");
    // Listed again, so that the next start (here or on the other machine) shows it too.
    EXPECT_TRUE(readAll(registry()).contains("[B]\nComponent=1\nFileName=b.txt\n")) << readAll(registry()).toStdString();
    QStringList failed;
    EXPECT_TRUE(form->notes().saveEditedNotes(&failed)) << failed.join('\n').toStdString();
    EXPECT_EQ(readAll(path("b.txt")), "b text\ntyped here");
}

// The conflict copies each engine makes, and ours from another machine.
const char* const kCopies[] = {
    "shared.sync-conflict-20261221-093012-ABCDEFG.txt",
    "shared (conflicted copy anna 2026-12-21 093012).txt",
    "shared_conflict-20261221-093012.txt",
    "shared.quorvane-conflict-20261221-093012.txt",
};

TEST_F(SyncedFolder, AConflictCopyFoundAtStartIsToldOnceAndOpensAsANoteOfItsOwn) {
    toldCopiesPath = path("state/told");
    removeLeftovers = true;  // the start-up clean-up leaves the copies alone
    for (const char* copy : kCopies) {
        SCOPED_TRACE(copy);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeAll(path("shared.txt"), "B's text\n");
        writeAll(path(copy), "A's text\n");
        writeAll(registry(), section("shared", "shared.txt"));
        prompts.log.clear();
        prompts.answerOk(true);  // 確定: open it
        start(/*autosaveDelayMs=*/100);
        ASSERT_TRUE(within2s([&] { return prompts.count("ask") == 1; }));
        const auto asked = *std::find_if(prompts.log.begin(), prompts.log.end(), [](const auto& a) { return a.kind == "ask"; });
        EXPECT_EQ(asked.caption, "同步衝突");
        EXPECT_TRUE(asked.text.contains(path(copy))) << asked.text.toStdString();
        ASSERT_TRUE(within2s([&] { return tabNames().size() == 2; }));
        const QString name = tabNames().at(1);
        EXPECT_EQ(name, "shared（衝突 20261221-093012）");
        EXPECT_EQ(memoOf(note(name))->toPlainText(), "A's text\n");  // in front, shown
        // Its text in an ordinary file of its own, which the note writes; the copy untouched.
        const QString own = "shared（另一版本 20261221-093012）.txt";
        EXPECT_EQ(readAll(registry()), section("shared", "shared.txt") + section(name, own));
        EXPECT_EQ(readAll(path(own)), "A's text\n");
        // Where the text now lives is said.
        ASSERT_EQ(prompts.count("message"), 1);
        EXPECT_TRUE(prompts.texts("message").first().contains(path(own))) << prompts.texts("message").first().toStdString();
        QPlainTextEdit* memo = memoOf(note(name));
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "more");
        EXPECT_TRUE(within2s([&] { return readAll(path(own)) == "A's text\nmore"; })) << readAll(path(own)).toStdString();
        EXPECT_EQ(readAll(path(copy)), "A's text\n");
        EXPECT_EQ(readAll(path("shared.txt")), "B's text\n");
        TearDown();
    }
}

TEST_F(SyncedFolder, AConflictCopyLeftInPlaceIsNotToldAgainAfterARestart) {
    toldCopiesPath = path("state/told");
    writeAll(path("shared.txt"), "B's text\n");
    writeAll(registry(), section("shared", "shared.txt"));
    start(/*autosaveDelayMs=*/100);
    QTest::qWait(300);
    ASSERT_TRUE(prompts.log.empty());

    // Arrives while the program runs.
    prompts.answerOk(false);  // 取消: left where it is
    writeAll(path(kCopies[0]), "A's text\n");
    ASSERT_TRUE(within2s([&] { return prompts.count("ask") == 1; }));
    EXPECT_TRUE(prompts.texts("ask").last().contains(path(kCopies[0])));
    // More changes in the folder: not told again.
    arriveByRename(path("shared.txt"), "B's text, later\n");
    QTest::qWait(800);
    EXPECT_EQ(prompts.count("ask"), 1);

    restart();
    QTest::qWait(800);
    EXPECT_EQ(prompts.count("ask"), 0);
    EXPECT_EQ(tabNames(), QStringList{"shared"});
    EXPECT_EQ(readAll(path(kCopies[0])), "A's text\n");

    // A second copy is told of, once.
    writeAll(path(kCopies[1]), "A's later text\n");
    ASSERT_TRUE(within2s([&] { return prompts.count("ask") == 1; }));
    EXPECT_TRUE(prompts.texts("ask").last().contains(path(kCopies[1])));
    EXPECT_FALSE(prompts.texts("ask").last().contains(path(kCopies[0])));
}

TEST_F(SyncedFolder, AConflictingNotesListIsMergedIntoTheListAndKept) {
    toldCopiesPath = path("state/told");
    for (const char* f : {"a.txt", "b.txt", "b-other.txt", "c.txt"}) writeAll(path(f), QByteArray(f) + " text\n");
    const QByteArray ours = section("A", "a.txt") + section("B", "b.txt");
    const QByteArray theirs = section("A", "a.txt") + section("C", "c.txt") + section("B", "b-other.txt");
    const QString copy = path("quorvane.sync-conflict-20261221-093012-ABCDEFG.ini");
    writeAll(registry(), ours);
    writeAll(copy, theirs);
    start(/*autosaveDelayMs=*/100);
    ASSERT_TRUE(within2s([&] { return prompts.count("message") == 1; }));
    const QString said = prompts.texts("message").first();
    EXPECT_TRUE(said.contains(copy)) << said.toStdString();
    EXPECT_TRUE(said.contains("「C」")) << said.toStdString();
    EXPECT_TRUE(said.contains("「B 2」")) << said.toStdString();
    EXPECT_EQ(tabNames(), (QStringList{"A", "B", "C", "B 2"}));
    EXPECT_EQ(readAll(registry()), ours + section("C", "c.txt") + section("B 2", "b-other.txt"));
    EXPECT_EQ(readAll(copy), theirs);
    QPlainTextEdit* b2 = shown("B 2");
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->toPlainText(), "b-other.txt text\n");

    // Merged once: a restart finds nothing new, and the list stays as merged.
    restart();
    QTest::qWait(800);
    EXPECT_TRUE(prompts.log.empty()) << prompts.log.front().text.toStdString();
    EXPECT_EQ(tabNames(), (QStringList{"A", "B", "C", "B 2"}));
    EXPECT_EQ(readAll(copy), theirs);

    // One arriving while the program runs is merged too.
    writeAll(path("d.txt"), "d text\n");
    writeAll(path("quorvane.sync-conflict-20261221-101010-HIJKLMN.ini"), section("D", "d.txt"));
    ASSERT_TRUE(within2s([&] { return tabNames().contains("D"); }));
    EXPECT_EQ(prompts.count("message"), 1);
}

// 新增 records a file under the notes list's folder relative to it: the same note is found on
// a machine whose synced folder lies elsewhere.
TEST_F(SyncedFolder, ANoteAddedHereIsFoundWhereTheFolderLiesOnAnotherMachine) {
    QDir().mkpath(path("sub"));
    writeAll(path("a.txt"), "a text\n");
    writeAll(registry(), section("A", "a.txt"));
    start(/*autosaveDelayMs=*/100);
    QTimer::singleShot(0, form3.get(), [&] {
        form3->Edit1->setText("trip");
        form3->RGroup1Item0->click();  // 新增檔案
        prompts.answerSave(true, path("sub/trip"), 1);
        form3->Button1->click();
    });
    form->Button3->click();  // 新增
    ASSERT_TRUE(within2s([&] { return tabNames() == QStringList({"A", "trip"}); }));
    QPlainTextEdit* memo = shown("trip");
    ASSERT_TRUE(memo);
    QTest::keyClicks(memo, "packed");
    ASSERT_TRUE(within2s([&] { return readAll(path("sub/trip.txt")) == "packed"; }));
    TearDown();
    EXPECT_EQ(readAll(registry()), section("A", "a.txt") + section("trip", "sub/trip.txt"));

    // The folder as the other machine has it: somewhere else, and this one's gone.
    QTemporaryDir other;
    ASSERT_EQ(std::system(QString("cp -a '%1/.' '%2/' && rm -rf '%1'/*").arg(dir.path(), other.path()).toUtf8().constData()), 0);
    prompts.log.clear();
    start(/*autosaveDelayMs=*/100, nullptr, other.path() + "/quorvane.ini");
    QPlainTextEdit* there = shown("trip");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->toPlainText(), "packed");
    EXPECT_TRUE(prompts.log.empty()) << prompts.log.front().text.toStdString();
}

}  // namespace

namespace {

// Another machine's notes list and its copy of a note arrive while the user types: the
// folder asks nothing until the typing has paused, and then asks once, in one window that
// tells of the merged list and asks about the note's copy.
TEST_F(SyncedFolder, WhatTheFolderBringsWaitsForAPauseAndIsAskedInOneWindow) {
    toldCopiesPath = path("state/told");
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) writeAll(path(f), QByteArray(f) + " text\n");
    writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
    start(/*autosaveDelayMs=*/-1);
    QPlainTextEdit* memo = shown("A");
    ASSERT_TRUE(memo);
    memo->setFocus();
    prompts.answerOk(false);  // the copies stay where they are

    QElapsedTimer typing;
    typing.start();
    bool arrived = false;
    int typed = 0;
    while (typing.elapsed() < 3000) {
        QTest::keyClick(memo, Qt::Key_X);
        ++typed;
        if (!arrived && typing.elapsed() > 500) {
            writeAll(path("quorvane.sync-conflict-20261221-101010-ABCDEFG.ini"), section("C", "c.txt"));
            writeAll(path("b.sync-conflict-20261221-101010-ABCDEFG.txt"), "the other machine's b\n");
            arrived = true;
        }
        QTest::qWait(150);
        ASSERT_TRUE(prompts.log.empty()) << "asked while the user typed: " << prompts.log.front().text.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.log.empty(); }, 3000)) << "nothing asked after the pause";
    QTest::qWait(500);
    ASSERT_EQ(prompts.log.size(), 1u);
    const QString asked = prompts.log.front().text;
    EXPECT_EQ(prompts.log.front().kind, "ask");
    EXPECT_TRUE(asked.contains("「C」")) << asked.toStdString();
    EXPECT_TRUE(asked.contains(path("b.sync-conflict-20261221-101010-ABCDEFG.txt"))) << asked.toStdString();
    EXPECT_EQ(memo->toPlainText(), QString(typed, 'x') + "a.txt text\n");  // every key, typed at the start
}

}  // namespace

namespace {

// The two machines' folder reconnects while the user types into B: the other machine's
// notes list (without B, which it removed, and with a new C) arrives, with whatever else
// that machine left. The list shows at once (C's tab comes while the keys go on, B keeps
// its tab and every key); what the folder has to tell waits for the pause and is one window.
TEST_F(SyncedFolder, ANoteRemovedElsewhereIsToldAfterThePauseInTheFoldersOneWindow) {
    struct Case {
        const char* what;
        const char* kind;  // the one window: a notice, or the question about a copy
        std::function<void(SyncedFolder&)> alsoArrives;
        const char* alsoTold;  // in the same window
    };
    const Case cases[] = {
        {"the list alone", "message", [](SyncedFolder&) {}, nullptr},
        {"and the other machine's copy of A", "ask",
         [](SyncedFolder& t) { writeAll(t.path("a.sync-conflict-20261221-101010-ABCDEFG.txt"), "the other machine's a\n"); },
         "a.sync-conflict-20261221-101010-ABCDEFG.txt"},
        {"and its copy of the notes list", "message",
         [](SyncedFolder& t) {
             writeAll(t.path("quorvane.sync-conflict-20261221-101010-ABCDEFG.ini"), section("D", "d.txt"));
         },
         "「D」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toldCopiesPath = path("state/told");
        for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) writeAll(path(f), QByteArray(f) + " text\n");
        writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
        // Saved a moment after each key: between keys B has nothing unsaved.
        start(/*autosaveDelayMs=*/100);
        QPointer<QPlainTextEdit> memo = shown("B");
        ASSERT_TRUE(memo);
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        prompts.answerOk(false);  // a copy stays where it is

        QElapsedTimer typing;
        typing.start();
        bool arrived = false, cameWhileTyping = false;
        QString typed;
        while (typing.elapsed() < 3000) {
            ASSERT_TRUE(memo) << "B's tab went from under the keys";
            QTest::keyClick(memo, Qt::Key_X);
            typed += 'x';
            if (!arrived && typing.elapsed() > 500) {
                arriveByRename(registry(), section("A", "a.txt") + section("C", "c.txt"));
                c.alsoArrives(*this);
                arrived = true;
            }
            QTest::qWait(130);
            if (arrived && typing.elapsed() > 2500) cameWhileTyping = tabNames().contains("C");
            ASSERT_TRUE(prompts.log.empty()) << "told while the user typed: " << prompts.log.front().text.toStdString();
        }
        EXPECT_TRUE(cameWhileTyping) << "the notes list waited for the pause";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.log.empty(); }, 3000)) << "nothing told after the pause";
        QTest::qWait(1500);
        ASSERT_EQ(prompts.log.size(), 1u) << prompts.log.back().text.toStdString();
        const QString told = prompts.log.front().text;
        EXPECT_EQ(prompts.log.front().kind, c.kind);
        EXPECT_TRUE(told.contains("「B」") && told.contains("已在別處")) << told.toStdString();
        if (c.alsoTold) {
            EXPECT_TRUE(told.contains(c.alsoTold)) << told.toStdString();
        }
        EXPECT_TRUE(tabNames().contains("B") && tabNames().contains("C")) << tabNames().join(',').toStdString();
        EXPECT_EQ(memo->toPlainText(), "b.txt text\n" + typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(path("b.txt")) == "b.txt text\n" + typed.toUtf8(); }, 3000));
        EXPECT_TRUE(readAll(registry()).contains("[B]\nComponent=1\nFileName=b.txt\n")) << readAll(registry()).toStdString();

        TearDown();
        prompts.log.clear();
        prompts.okCancel.clear();
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) QFile::remove(path(f));
        QDir(path("state")).removeRecursively();
    }
}

// The autosave has just written B while the user goes on typing into it when the other
// machine's list without B arrives: B is the note being typed into, and keeps its tab and
// the keys that come after.
TEST_F(SyncedFolder, ANoteRemovedElsewhereJustAfterItsAutosaveKeepsTheKeysThatFollow) {
    writeAll(path("a.txt"), "a text\n");
    writeAll(path("b.txt"), "b text\n");
    writeAll(registry(), section("A", "a.txt") + section("B", "b.txt"));
    start(/*autosaveDelayMs=*/100);
    form->activateWindow();  // the keys go to the window with the keyboard, as a user's do
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QPointer<QPlainTextEdit> memo = shown("B");
    ASSERT_TRUE(memo);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "typed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("b.txt")) == "b text\ntyped"; }, 3000));
    QTest::qWait(100);  // the write taken in: nothing of B is unsaved, and the user is still typing

    arriveByRename(registry(), section("A", "a.txt"));
    // Listed again by the reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(registry()).contains("[B]"); }, 2000))
        << "B went from under the keys: " << tabNames().join(',').toStdString();
    ASSERT_TRUE(memo) << "B's memo went from under the keys";
    QTest::keyClicks(memo, " on");
    EXPECT_EQ(tabNames(), (QStringList{"A", "B"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(path("b.txt")) == "b text\ntyped on"; }, 3000))
        << readAll(path("b.txt")).toStdString();
}

}  // namespace
