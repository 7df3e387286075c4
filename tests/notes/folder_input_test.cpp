// What a synced folder brings is input: notes with names as long as a file name may be,
// conflict marks that make them longer still, and links that lead out of the folder. Every
// name the program makes fits, nothing is created through a link, and nothing freezes.
#include "notes/NoteBook.h"
#include "support/Fixture.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString repeated(const QString& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

QByteArray section(const QString& name, const QString& file) {
    return QString("[%1]\nComponent=1\nFileName=%2\n").arg(name, file).toUtf8();
}

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

class FolderInput : public NotesFixture {
public:
    PageInfo* note(const QString& name) const {
        for (PageInfo* e : form->NoteList)
            if (e->Name == name) return e;
        return nullptr;
    }
    // The files in the folder whose names hold part, other than the given one.
    QStringList filesWith(const QString& part) const {
        return QDir(dir.path()).entryList({"*" + part + "*"}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
};

// A note named with 73 CJK characters and another engine's conflict mark: 「確定」 opens the
// copy as a note of its own, in a file whose name is shortened to fit; the window never freezes.
TEST_F(FolderInput, AConflictCopyOfANoteWithALongNameOpensInAFileThatFits) {
    toldCopiesPath = path("state/told");
    const QString stem = repeated("長", 73);  // 219 bytes
    writeAll(path(stem + ".txt"), "B's text\n");
    const QString copy = stem + "_conflict-20261221-093012.txt";  // 248 bytes
    writeAll(path(copy), "A's text\n");
    writeAll(registry(), section("long", stem + ".txt"));
    prompts.answerOk(true);
    start(/*autosaveDelayMs=*/100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->NoteList.size() == 2; }, 3000)) << prompts.log.size();
    ASSERT_EQ(prompts.count("ask"), 1);
    EXPECT_EQ(prompts.count("error"), 0) << prompts.texts("error").join('\n').toStdString();
    const QStringList made = filesWith("（另一版本 20261221-093012）");
    ASSERT_EQ(made.size(), 1);
    EXPECT_LE(QFile::encodeName(made.first()).size(), 255);
    EXPECT_TRUE(made.first().endsWith("（另一版本 20261221-093012）.txt")) << made.first().toStdString();
    EXPECT_TRUE(made.first().startsWith(repeated("長", 72))) << made.first().toStdString();
    EXPECT_EQ(readAll(path(made.first())), "A's text\n");
    QPlainTextEdit* memo = memoOf(form->NoteList.at(1));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), "A's text\n");
    EXPECT_EQ(readAll(path(copy)), "A's text\n");
}

// A link to nothing (a sync engine carries links as links) with the name the program would
// give that file: nothing is made where it points; the next free name takes the text.
TEST_F(FolderInput, ALinkToNothingWithTheNameOfTheFileToMakeIsPassedBy) {
    toldCopiesPath = path("state/told");
    QTemporaryDir outside;
    const QString target = outside.path() + "/autostart/evil.desktop";
    QDir().mkpath(outside.path() + "/autostart");
    writeAll(path("shared.txt"), "B's text\n");
    writeAll(path("shared.sync-conflict-20261221-093012-ABCDEFG.txt"), "A's text\n");
    const QString first = path("shared（另一版本 20261221-093012）.txt");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(first).constData()), 0);
    writeAll(registry(), section("shared", "shared.txt"));
    prompts.answerOk(true);
    start(/*autosaveDelayMs=*/50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->NoteList.size() == 2; }, 3000));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(isLink(first));
    const QString second = path("shared（另一版本 20261221-093012 2）.txt");
    EXPECT_EQ(readAll(second), "A's text\n");
    EXPECT_EQ(form->NoteList.at(1)->FileName, second);
    // Typing goes to that file, never through the link.
    QPlainTextEdit* memo = memoOf(form->NoteList.at(1));
    ASSERT_TRUE(memo);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "more");
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(second) == "A's text\nmore"; }, 2000)) << readAll(second).toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QDir(outside.path() + "/autostart").isEmpty());
}

// Keep both on a note whose name is 80 CJK characters: the copy's name is shortened to fit,
// the copy holds the other program's text and the note's is written; nothing is said but the copy.
TEST_F(FolderInput, KeepBothOnANoteWithALongNameKeepsBoth) {
    const QString stem = repeated("記", 80);  // 240 bytes; with the mark 278
    const QString file = path(stem + ".txt");
    writeAll(file, "base");
    writeAll(registry(), section("long", stem + ".txt"));
    start(/*autosaveDelayMs=*/-1);
    QPlainTextEdit* memo = memoOf(form->NoteList.at(0));
    ASSERT_TRUE(memo);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, " mine");
    writeAll(file, "their change");
    prompts.answerOk(true);  // 「檔案已被修改」: keep both
    QStringList failed;
    EXPECT_TRUE(form->notes().saveEditedNotes(&failed)) << failed.join('\n').toStdString();
    EXPECT_EQ(prompts.count("error"), 0) << prompts.texts("error").join('\n').toStdString();
    EXPECT_EQ(readAll(file), "base mine");
    const QStringList copies = filesWith(".quorvane-conflict-");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_LE(QFile::encodeName(copies.first()).size(), 255);
    EXPECT_TRUE(copies.first().endsWith(".txt"));
    EXPECT_EQ(readAll(path(copies.first())), "their change");
    ASSERT_EQ(prompts.count("message"), 1);
    EXPECT_TRUE(prompts.texts("message").first().contains(path(copies.first())));
}

// The copy this program kept on another machine of a note with a long name has a shortened
// name: it is still told of here, as a copy of that note.
TEST_F(FolderInput, AShortenedCopyFromAnotherMachineIsToldOfAsItsNotesCopy) {
    toldCopiesPath = path("state/told");
    const QString stem = repeated("記", 80);
    writeAll(path(stem + ".txt"), "B's text\n");
    const QString copy = repeated("記", 72) + ".quorvane-conflict-20261221-093012.txt";  // as the other machine named it
    writeAll(path(copy), "A's text\n");
    writeAll(registry(), section("long", stem + ".txt"));
    prompts.answerOk(false);  // 取消: left where it is
    start(/*autosaveDelayMs=*/100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("ask") == 1; }, 3000));
    EXPECT_TRUE(prompts.texts("ask").first().contains(path(copy))) << prompts.texts("ask").first().toStdString();
    EXPECT_TRUE(prompts.texts("ask").first().contains("「long」")) << prompts.texts("ask").first().toStdString();
    EXPECT_EQ(readAll(path(copy)), "A's text\n");
}

}  // namespace
