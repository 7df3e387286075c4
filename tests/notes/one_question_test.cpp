// One question at a time: while a question of the program is up (its loop runs the
// events, as a real dialog's does), no autosave, reload or disk check asks anything; they
// run once after it has closed, and each answer is the one acted on.
#include "notes/Registry.h"
#include "support/Fixture.h"

#include <QEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class OneQuestion : public NotesFixture {
public:
    int up = 0;     // questions up now
    int mostUp = 0; // the most ever up at once
    // An answer given after the question has been up for a while, its loop running.
    void answerAfter(int ms, bool ok) {
        prompts.okCancel.push_back([this, ms, ok] {
            mostUp = std::max(mostUp, ++up);
            QTest::qWait(ms);
            --up;
            return ok;
        });
    }
    void oneNote(const QByteArray& content) {
        writeAll(path("n.txt"), content);
        writeAll(registry(), QString("[N]\nFileName=%1\n").arg(path("n.txt")).toUtf8());
    }
    void typeAtEnd(const QString& s) {
        QPlainTextEdit* m = memoOf(form->NoteList.at(0));
        m->moveCursor(QTextCursor::End);
        QTest::keyClicks(m, s);
    }
};

// "刪除" asked on an edited note whose file another program changed; the autosave comes
// due while the question is up.
TEST_F(OneQuestion, TheAutosaveWaitsForTheDeleteQuestion) {
    oneNote("base");
    start(/*autosaveDelayMs=*/50);
    typeAtEnd(" mine");
    writeAll(path("n.txt"), "their change");
    answerAfter(800, false);  // 「您確定要刪除此筆note?」: no
    answerAfter(10, false);   // then the autosave's question, alone: not now
    prompts.defaultOk = true;
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_EQ(mostUp, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("ask") == 2; }, 3000));
    QTest::qWait(300);
    EXPECT_EQ(prompts.count("ask"), 2);
    EXPECT_EQ(mostUp, 1);
    EXPECT_TRUE(prompts.texts("ask").at(1).contains("已被其他程式修改"));
    // Both answers kept both texts: the file as the other program left it, the note as typed.
    EXPECT_EQ(readAll(path("n.txt")), "their change");
    ASSERT_EQ(form->NoteList.size(), 1);
    EXPECT_EQ(memoOf(form->NoteList.at(0))->toPlainText(), "base mine");
}

// The exit's question about a changed file: no second box while it is up, and its answer
// is the one acted on.
TEST_F(OneQuestion, TheAutosaveWaitsForTheExitQuestion) {
    oneNote("base");
    start(/*autosaveDelayMs=*/50);
    typeAtEnd(" mine");
    writeAll(path("n.txt"), "their change");
    answerAfter(800, false);  // the exit's question about the file: not now, the window stays
    form->close();
    EXPECT_EQ(mostUp, 1);
    EXPECT_EQ(prompts.count("ask"), 1);
    EXPECT_FALSE(form->closedCleanly());
    EXPECT_EQ(readAll(path("n.txt")), "their change");
    EXPECT_EQ(memoOf(form->NoteList.at(0))->toPlainText(), "base mine");
}

// The look for other programs' changes (the pointer coming over the strip) while a
// question is up runs once it has closed.
TEST_F(OneQuestion, TheDiskCheckWaitsForAQuestion) {
    oneNote("base");
    start(/*autosaveDelayMs=*/-1);
    writeAll(path("n.txt"), "their change");
    bool shownDuring = true;
    prompts.okCancel.push_back([&] {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(form.get(), &enter);
        QTest::qWait(100);
        shownDuring = memoOf(form->NoteList.at(0))->toPlainText() != "base";
        return false;
    });
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_FALSE(shownDuring);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memoOf(form->NoteList.at(0))->toPlainText() == "their change"; }, 2000));
}

}  // namespace
