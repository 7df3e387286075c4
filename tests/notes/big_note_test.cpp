// A big note in front costs nothing while the strip is collapsed: its memo is filled a
// slice at a time once the strip opens, and nothing is typed into it or written from it
// before it holds the whole file.
#include "notes/NoteFill.h"
#include "notes/TextNoteFile.h"
#include "support/Fixture.h"

#include <QFileInfo>
#include <QTest>

namespace {

QByteArray manyLines(qint64 bytes, const QByteArray& tag = "line") {
    QByteArray s;
    s.reserve(bytes + 64);
    for (int i = 0; s.size() < bytes; ++i) s += tag + " " + QByteArray::number(i) + " 中文的一行 of a big note\n";
    return s;
}

class BigNote : public NotesFixture {
protected:
    QString file;
    QByteArray text;
    void oneBigNote(qint64 bytes, const QByteArray& content = QByteArray()) {
        file = path("big.log");
        text = content.isEmpty() ? manyLines(bytes) : content;
        writeAll(file, text);
        writeAll(registry(), QString("[記錄檔]\nFileName=%1\n").arg(file).toUtf8());
    }
    PageInfo* note() const { return form->NoteList.value(0); }
    QPlainTextEdit* memo() const { return memoOf(note()); }
    qint64 mtime() const { return QFileInfo(file).lastModified().toMSecsSinceEpoch(); }
};

}  // namespace

TEST_F(BigNote, InFrontItIsReadOnlyOnceTheStripOpens) {
    oneBigNote(2 * 1024 * 1024);
    ASSERT_TRUE(textnote::fillsInSlices(file));
    const qint64 before = mtime();
    start(/*autosaveDelayMs=*/0);
    ASSERT_NE(memo(), nullptr);
    // Collapsed: the memo is there, empty, read-only and says why; nothing is read.
    QTest::qWait(300);
    EXPECT_TRUE(memo()->toPlainText().isEmpty());
    EXPECT_TRUE(memo()->isReadOnly());
    EXPECT_EQ(memo()->placeholderText(), QStringLiteral("讀取中…"));
    ASSERT_TRUE(note()->fill);
    EXPECT_FALSE(note()->fill->started());
    EXPECT_FALSE(textnote::isEdited(*note()));

    openStrip();
    ASSERT_FALSE(form->dock.alphaBlend) << "the strip did not open";
    ASSERT_TRUE(waitFilled(note()));
    EXPECT_EQ(memo()->toPlainText(), QString::fromUtf8(text));
    EXPECT_FALSE(memo()->isReadOnly());
    EXPECT_TRUE(memo()->placeholderText().isEmpty());
    EXPECT_FALSE(memo()->document()->isUndoAvailable()) << "the fill could be undone";
    EXPECT_FALSE(textnote::isEdited(*note()));
    EXPECT_EQ(note()->kept.whole(), QString::fromUtf8(text));
    // Nothing was written by the fill, even with the autosave at once.
    QTest::qWait(200);
    EXPECT_EQ(mtime(), before);
    EXPECT_EQ(readAll(file), text);

    // Typed into afterwards: written as any note, whole.
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(memo(), "abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(file) == "abc" + text; }, 20000)) << "the edit was not written";
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(BigNote, WhileItFillsNothingIsTypedInAndClosingWritesNothing) {
    oneBigNote(16 * 1024 * 1024);
    const qint64 before = mtime();
    start(/*autosaveDelayMs=*/0);
    openStrip();
    // Part of the text is in, the rest still to come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return note()->fill && !memo()->document()->isEmpty(); }, 30000));
    ASSERT_TRUE(note()->fill) << "filled before it could be looked at";
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(memo(), "typed");
    QTest::keyClick(memo(), Qt::Key_Delete);
    EXPECT_FALSE(memo()->toPlainText().startsWith("typed"));
    EXPECT_TRUE(memo()->toPlainText().startsWith("line 0 "));
    EXPECT_FALSE(textnote::isEdited(*note()));
    form->notes().autosaveNow();
    ASSERT_TRUE(note()->fill) << "filled before the close";
    // Closed with the memo half full: nothing of it is written.
    EXPECT_TRUE(form->close());
    form.reset();
    EXPECT_EQ(mtime(), before);
    EXPECT_EQ(readAll(file), text);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary was left";
}

TEST_F(BigNote, ABigFileThatIsNotCleanTextIsShownReadOnlyAndNeverWritten) {
    QByteArray bad = manyLines(1024 * 1024);
    bad[100] = '\xff';
    oneBigNote(0, bad);
    const qint64 before = mtime();
    start(/*autosaveDelayMs=*/0);
    openStrip();
    ASSERT_TRUE(waitFilled(note()));
    EXPECT_TRUE(note()->writeProtected);
    EXPECT_TRUE(memo()->isReadOnly());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") == 1; }, 5000));
    EXPECT_TRUE(prompts.texts("error").first().contains(file));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(mtime(), before);
    EXPECT_EQ(readAll(file), bad);
}

TEST_F(BigNote, AnotherProgramsChangeWhileItIsReadIsShown) {
    oneBigNote(4 * 1024 * 1024);
    start(/*autosaveDelayMs=*/0);
    openStrip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return note()->fill && !memo()->document()->isEmpty(); }, 30000));
    // Another program writes the file while the memo fills (a new file renamed over it).
    const QByteArray theirs = manyLines(512 * 1024, "theirs");
    writeAll(file + ".new", theirs);
    ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
    ASSERT_TRUE(waitFilled(note()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo()->toPlainText() == QString::fromUtf8(theirs); }, 20000))
        << "the memo does not show the file as the other program left it";
    EXPECT_FALSE(textnote::isEdited(*note()));
    EXPECT_EQ(readAll(file), theirs);
    EXPECT_TRUE(prompts.log.empty());
}
