// A close of the program (a signal, the session's end, the menu's "離開") that arrives
// while a question or notice is up: it waits until the question has returned, nothing
// typed is lost, and no record is used after it was freed (run under AddressSanitizer).
#include "app/Unit1.h"
#include "support/Fixture.h"

#include <QDir>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class CloseDuringQuestion : public NotesFixture {
protected:
    // What a close request does while a modal loop runs: it comes in through the event
    // loop (as the signal notifier's does), and the question's loop goes on running until
    // the request has been handled.
    void closeArrivesNow() {
        bool handled = false;
        QTimer::singleShot(0, form.get(), [&] {
            form->close();
            handled = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled; }));
    }

    void typeAt(int i, const QString& text) {
        form->Pages->setCurrentIndex(i);
        ASSERT_NE(form->NoteList[i]->Memo, nullptr);
        QTest::keyClick(form->NoteList[i]->Memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form->NoteList[i]->Memo, text);
    }

    bool closedInTheEnd() {
        return QTest::qWaitFor([&] { return form->closedCleanly(); });
    }
};

TEST_F(CloseDuringQuestion, TheAutosavesFileChangedQuestion) {
    writeAll(path("a.txt"), "a");
    writeAll(path("b.txt"), "b");
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n").arg(path("a.txt"), path("b.txt")).toUtf8());
    start(0);
    typeAt(1, " typed");
    typeAt(0, " typed");
    writeAll(path("b.txt"), "written elsewhere");
    // The question about B comes first (the notes are saved from the last one); the
    // close arrives while it is up and the answer is Cancel (keep both).
    prompts.okCancel.push_back([&] {
        closeArrivesNow();
        return false;
    });
    ASSERT_TRUE(closedInTheEnd());
    EXPECT_EQ(readAll(path("a.txt")), "a typed");
    // The exit asks about B once more; its default keeps both texts: the other program's
    // beside the note, named in a notice, and B's in its file.
    ASSERT_EQ(prompts.count("ask"), 2);
    EXPECT_TRUE(prompts.texts("ask").at(1).contains("b.txt"));
    EXPECT_EQ(readAll(path("b.txt")), "b typed");
    const QStringList copies = conflictCopies(dir.path(), "b");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(path(copies.first())), "written elsewhere");
    ASSERT_EQ(prompts.count("message"), 1);
    EXPECT_TRUE(prompts.texts("message").first().contains(copies.first()));
    EXPECT_TRUE(form->NoteList.isEmpty());
}

TEST_F(CloseDuringQuestion, TheAutosavesFailureNotice) {
    writeAll(path("a.txt"), "a");
    QDir().mkdir(path("gone"));
    writeAll(path("gone/b.txt"), "b");
    writeAll(path("c.txt"), "c");
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n[C]\nFileName=%3\n")
                             .arg(path("a.txt"), path("gone/b.txt"), path("c.txt"))
                             .toUtf8());
    start(0);
    typeAt(2, " typed");
    typeAt(1, " typed");
    typeAt(0, " typed");
    QDir(path("gone")).removeRecursively();  // B cannot be written
    prompts.whileNotice.push_back([&] { closeArrivesNow(); });
    prompts.answerOk(true);  // the exit question: leave anyway
    ASSERT_TRUE(closedInTheEnd());
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(readAll(path("a.txt")), "a typed");
    EXPECT_EQ(readAll(path("c.txt")), "c typed");
    ASSERT_EQ(prompts.count("ask"), 1);
    EXPECT_TRUE(prompts.texts("ask").first().contains("gone/b.txt"));
}

TEST_F(CloseDuringQuestion, TheReloadFailureNotice) {
    for (const char* n : {"a", "b", "c"}) writeAll(path(QString(n) + ".txt"), n);
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n[C]\nFileName=%3\n")
                             .arg(path("a.txt"), path("b.txt"), path("c.txt"))
                             .toUtf8());
    start(-1);
    // Another program puts folders where the three files were: none can be read again.
    for (const char* n : {"a", "b", "c"}) {
        QFile::remove(path(QString(n) + ".txt"));
        QDir().mkdir(path(QString(n) + ".txt"));
    }
    prompts.whileNotice.push_back([&] { closeArrivesNow(); });
    // The pointer comes over the strip: it looks at the files again.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(closedInTheEnd());
    EXPECT_TRUE(form->NoteList.isEmpty());
}

}  // namespace
