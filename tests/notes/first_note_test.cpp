// The first things a new user does, through the real widgets: the first note of an
// empty strip takes the typing at once.
#include "app/Unit1.h"
#include "notes/Unit3.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class FirstNote : public NotesFixture {
protected:
    // The strip shown, active and open, as under the user's pointer.
    void openStrip() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Expand();
    }
    // Clicks "新增"; inDialog acts in the dialog as the user does. False when the dialog
    // was still up afterwards (it is then closed).
    bool clickAdd(const std::function<void()>& inDialog) {
        bool dialogLeftOpen = false;
        QTimer::singleShot(0, form3.get(), [&] {
            inDialog();
            if (form3->isVisible()) {
                dialogLeftOpen = true;
                form3->done(0);
            }
        });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        return !dialogLeftOpen;
    }
};

TEST_F(FirstNote, TheFirstNoteOfAnEmptyStripHasItsMemoAndTheTyping) {
    start();  // no registry at all
    openStrip();
    ASSERT_TRUE(clickAdd([&] {
        QTest::keyClicks(form3->Edit1, "first");
        prompts.answerSave(true, path("first"), 1);
        QTest::mouseClick(form3->Button1, Qt::LeftButton);
    }));
    ASSERT_EQ(form->NoteList.size(), 1);
    PageInfo* e = form->NoteList[0];
    ASSERT_NE(e->Memo, nullptr) << "the first tab has no editor";
    EXPECT_TRUE(e->Memo->isVisible());

    // The keys go to the strip's focus, which the window manager gives back the input;
    // a space on the button would open the dialog again.
    QWidget* focus = form->focusWidget();
    ASSERT_EQ(focus, e->Memo) << (focus ? focus->window()->objectName().toStdString() + " " + focus->objectName().toStdString() : "no focus");
    QTest::keyClicks(focus, "hello there");
    form->close();
    EXPECT_EQ(readAll(path("first.txt")), QByteArray("hello there"));
}

// "新增", then 取消 in the dialog (and OK to its question): the typing goes on in the
// note in front, not into "新增", where a space would open the dialog again.
TEST_F(FirstNote, AfterACancelledAddTheTypingGoesBackToTheNoteInFront) {
    writeAll(path("a.txt"), "a");
    writeAll(registry(), QString("[A]\nFileName=%1\n").arg(path("a.txt")).toUtf8());
    start();
    openStrip();
    PageInfo* e = form->NoteList.value(0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->Memo, nullptr);
    ASSERT_TRUE(clickAdd([&] {
        prompts.answerOk(true);  // "close without a note?"
        QTest::mouseClick(form3->Button2, Qt::LeftButton);
    }));
    ASSERT_EQ(form->NoteList.size(), 1);
    QWidget* focus = form->focusWidget();
    ASSERT_EQ(focus, e->Memo) << (focus ? focus->objectName().toStdString() : "no focus");
    QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(focus, " more");
    form->close();
    EXPECT_EQ(readAll(path("a.txt")), QByteArray("a more"));
}

// 刪除, 確定, and typing on at once ("go on" and Return): the keys go to the note now in
// in front. Left on 刪除, the space would press it again and the Return confirm, and a
// second note would go.
TEST_F(FirstNote, AfterADeleteTheTypingGoesToTheNoteNowInFront) {
    struct Case {
        const char* label;
        int deleted;            // the tab in front when 刪除 is pressed
        QStringList remaining;  // the notes left, in order
        const char* typedInto;  // the note whose file gets the typing; null: none
    };
    const Case cases[] = {
        {"the first of three", 0, {"A", "B", "C"}, "b.txt"},
        {"the middle one", 1, {"A", "B", "C"}, "c.txt"},
        {"the last one", 2, {"A", "B", "C"}, "b.txt"},
        {"the only note", 0, {"A"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir fresh;
        dir.swap(fresh);
        QString reg;
        for (const QString& n : c.remaining) {
            const QString file = path(n.toLower() + ".txt");
            writeAll(file, n.toUtf8());
            reg += QString("[%1]\nFileName=%2\n").arg(n, file);
        }
        writeAll(registry(), reg.toUtf8());
        start(/*autosaveDelayMs=*/-1);
        openStrip();
        form->Pages->setCurrentIndex(c.deleted);
        const QString gone = form->NoteList.value(c.deleted) ? noteName(form->NoteList[c.deleted]) : QString();

        prompts.log.clear();
        prompts.answerOk(true);
        QTest::mouseClick(form->Button4, Qt::LeftButton);  // the button takes the focus, as a click gives it
        ASSERT_EQ(prompts.count("ask"), 1);
        ASSERT_EQ(form->NoteList.size(), c.remaining.size() - 1);

        // Any further question is answered 確定, as the Return would.
        prompts.defaultOk = true;
        QWidget* focus = QApplication::focusWidget();
        if (focus) {
            QTest::keyClicks(focus, "go on");
            QTest::keyClick(focus, Qt::Key_Return);
        }
        EXPECT_EQ(prompts.count("ask"), 1) << "the typing pressed 刪除 again";
        EXPECT_EQ(form->NoteList.size(), c.remaining.size() - 1);
        EXPECT_EQ(form->Pages->count(), c.remaining.size() - 1);
        if (c.typedInto) {
            ASSERT_NE(form->NoteList.value(form->Pages->currentIndex()), nullptr);
            EXPECT_EQ(focus, form->NoteList[form->Pages->currentIndex()]->Memo)
                << (focus ? focus->objectName().toStdString() : "no focus");
        } else {
            EXPECT_TRUE(focus == nullptr || focus == form.get()) << focus->objectName().toStdString();
        }
        form->close();
        for (const QString& n : c.remaining) {
            const QString file = n.toLower() + ".txt";
            if (n == gone) continue;
            if (c.typedInto && file == c.typedInto)
                EXPECT_EQ(readAll(path(file)), "go on\n" + n.toUtf8()) << file.toStdString();
            else
                EXPECT_EQ(readAll(path(file)), n.toUtf8()) << file.toStdString();
        }
        form3.reset();
        form2.reset();
        form.reset();
    }
}

class Memo : public NotesFixture {
protected:
    PageInfo* oneNote(const QByteArray& bytes) {
        writeAll(path("a.txt"), bytes);
        writeAll(registry(), QString("[A]\nFileName=%1\n").arg(path("a.txt")).toUtf8());
        start();
        return form->NoteList.value(0);
    }
};

TEST_F(Memo, ShiftEnterIsWrittenAsTheFilesLineBreak) {
    for (const QByteArray& before : {QByteArray("x\n"), QByteArray("x\r\n")}) {
        SCOPED_TRACE(before.toStdString());
        QTemporaryDir fresh;
        dir.swap(fresh);
        PageInfo* e = oneNote(before);
        ASSERT_NE(e->Memo, nullptr);
        QTest::keyClick(e->Memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(e->Memo, "a");
        QTest::keyClick(e->Memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(e->Memo, "b");
        QTest::keyClick(e->Memo, Qt::Key_Return);
        QTest::keyClicks(e->Memo, "c");
        form->close();
        const QByteArray br = before.endsWith("\r\n") ? "\r\n" : "\n";
        EXPECT_EQ(readAll(path("a.txt")), "x" + br + "a" + br + "b" + br + "c");
        form3.reset();
        form2.reset();
        form.reset();
    }
}

TEST_F(Memo, TabMovesTheFocusOnAndXIsATabStop) {
    PageInfo* e = oneNote("x");
    form->Expand();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_NE(e->Memo, nullptr);
    QTest::mouseClick(e->Memo->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), e->Memo);
    QTest::keyClick(e->Memo, Qt::Key_Tab);
    EXPECT_EQ(e->Memo->toPlainText(), "x");  // no tab character typed
    EXPECT_NE(QApplication::focusWidget(), e->Memo);
    // Round the window by Tab: "X" is one of the stops.
    QList<QWidget*> stops;
    for (int i = 0; i < 12 && QApplication::focusWidget(); ++i) {
        stops << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(stops.contains(form->Button1));
    EXPECT_TRUE(stops.contains(form->Button3));
    EXPECT_TRUE(stops.contains(e->Memo));
}

}  // namespace
