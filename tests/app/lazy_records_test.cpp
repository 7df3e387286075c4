// A long notes list: a note's record is made only when it is shown or named (its tab
// comes to the front by keys or a click, the find takes the user to it, a reminder of it
// is kept); the list is walked, its captions drawn and its tabs scrolled without one.
#include "app/FindBar.h"
#include "core/reminder_file.h"
#include "notes/PageControl.h"
#include "reminders/ReminderStore.h"
#include "tests/reminders/ReminderFixture.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QToolButton>

#include <cstdio>

namespace {

constexpr int kNotes = 3000;

class LazyRecords : public ReminderFixture {
protected:
    QString nameOf(int i) const { return QStringLiteral("筆記 %1").arg(i); }
    QString textOf(int i) const { return QStringLiteral("第 %1 則的內容\n").arg(i); }

    // Every note with a file of its own; every 7th a web note.
    void writeList() {
        QByteArray ini;
        for (int i = 0; i < kNotes; ++i) {
            const bool web = i % 7 == 4;
            const QString file = path(QStringLiteral("n%1.%2").arg(i).arg(web ? "html" : "txt"));
            writeAll(file, web ? QByteArray("<p>page</p>") : textOf(i).toUtf8());
            ini += QStringLiteral("[%1]\nComponent=%2\nFileName=%3\n").arg(nameOf(i)).arg(web ? 0 : 1).arg(file).toUtf8();
        }
        writeAll(registry(), ini);
    }
    void startShown() {
        start(-1, &webViews);
        form->show();
        QObject::connect(form.get(), &TForm1::reminderFired, [this](const QString& name) { fired << name; });
    }
    void openAndActivate() {
        openStrip();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->notes().front()->Memo);
        form->notes().front()->Memo->setFocus();
    }
    int made() const { return form->NoteList.madeCount(); }
    // The note in front: its index, and that its record, tab and memo show note i.
    void expectInFront(int i) {
        ASSERT_EQ(form->Pages->currentIndex(), i);
        PageInfo* e = form->notes().front();
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(form->NoteList.made(i), e);
        EXPECT_EQ(noteName(e), nameOf(i));
        EXPECT_EQ(form->Pages->tabText(i), nameOf(i));
        ASSERT_TRUE(e->Memo);
        EXPECT_EQ(e->Memo->toPlainText(), textOf(i));
    }
    QToolButton* scrollButton(const char* name) const {
        return form->Pages->tabBar()->findChild<QToolButton*>(QString::fromLatin1(name));
    }
};

}  // namespace

TEST_F(LazyRecords, KeysClicksAndTheFindMakeTheRecordsOfTheNotesTheyShowAndNoOther) {
    writeList();
    startShown();
    ASSERT_EQ(form->NoteList.size(), kNotes);
    EXPECT_EQ(made(), 1);  // the note in front
    expectInFront(0);

    // What looks at every note walks the list, not records.
    int walked = 0;
    form->notes().forEachNote([&](const NoteBook::NoteRef& r) {
        if (r.index == 1234) {
            EXPECT_EQ(r.name, nameOf(1234));
        }
        ++walked;
    });
    EXPECT_EQ(walked, kNotes);
    // Opened and drawn with the row's scroll buttons: the captions come from the list.
    openAndActivate();
    form->repaint();
    QTest::qWait(20);
    EXPECT_EQ(made(), 1);
    QToolButton* left = scrollButton("ScrollLeftButton");
    QToolButton* right = scrollButton("ScrollRightButton");
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(right->isVisible());

    // Ctrl+Tab from the memo: the next note; Ctrl+Shift+Tab twice: round to the last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    expectInFront(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    expectInFront(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    expectInFront(kNotes - 1);
    EXPECT_EQ(made(), 3);

    // The scroll buttons move the row over notes never shown: none of them is made...
    for (int i = 0; i < 20; ++i) QTest::mouseClick(left, Qt::LeftButton);
    form->repaint();
    EXPECT_EQ(made(), 3);
    // ...until one of them is clicked.
    NoteTabStrip* strip = form->Pages->tabBar();
    int k = strip->tabAt(QPoint(strip->width() / 2, strip->height() / 2));
    ASSERT_GE(k, 0);
    if (k % 7 == 4) ++k;  // a text note
    ASSERT_LT(k, kNotes - 1);
    ASSERT_TRUE(strip->rect().contains(strip->tabRect(k).center()));
    EXPECT_EQ(form->NoteList.made(k), nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->tabRect(k).center());
    expectInFront(k);
    EXPECT_EQ(made(), 4);

    // The find: a far note by its name, Return takes the user to it with its own text.
    ASSERT_TRUE(form->notes().front()->Memo);
    QTest::keyClick(form->notes().front()->Memo, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = form->findBar();
    ASSERT_TRUE(bar->isOpen());
    QTest::keyClicks(bar->field(), QStringLiteral("2222"));  // in its name and its text
    QCoreApplication::processEvents();
    QAbstractItemModel* m = bar->list()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() > 0; }, 20000));
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), nameOf(2222));
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(made(), 4);  // found from the list and the files, no record made
    QTest::keyClick(bar->field(), Qt::Key_Return);
    expectInFront(2222);
    EXPECT_EQ(made(), 5);
    EXPECT_TRUE(form->notes().front()->Memo->hasFocus());
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(LazyRecords, AKeptReminderOfAFarNoteMakesItsRecordAloneAndBringsItWithItsText) {
    writeList();
    const qint64 due = QDateTime::currentMSecsSinceEpoch() + 3600000;
    writeAll(ReminderStore::pathBeside(registry()),
             QByteArray::fromStdString(qv::reminderFileHeader() + qv::formatUtc(due) + " 3600000 " +
                                       nameOf(2500).toStdString() + "\n"));
    startShown();
    EXPECT_EQ(made(), 2);  // the note in front and the reminded one
    PageInfo* far = form->NoteList.made(2500);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(far->Reminder, nullptr);
    openAndActivate();
    ASSERT_TRUE(fireNow(far->Reminder));
    EXPECT_EQ(fired, QStringList{nameOf(2500)});
    expectInFront(2500);
    EXPECT_EQ(made(), 2);
}

TEST_F(LazyRecords, AnotherProgramsChangeOfTheListMakesNoRecordForTheNotesItLeavesAsTheyWere) {
    writeList();
    startShown();
    ASSERT_EQ(made(), 1);
    // A sync engine brings the list from another machine: one note gone, one added, the
    // rest as they were. Written beside and renamed over, as such a program does.
    QByteArray ini = readAll(registry());
    const QByteArray gone = QStringLiteral("[%1]\nComponent=1\nFileName=%2\n").arg(nameOf(1500), path("n1500.txt")).toUtf8();
    ASSERT_TRUE(ini.contains(gone));
    ini.replace(gone, QByteArray());
    writeAll(path("n-new.txt"), "從別處來的\n");
    ini += QStringLiteral("[從別處來的]\nComponent=1\nFileName=%1\n").arg(path("n-new.txt")).toUtf8();
    writeAll(path("list.tmp"), ini);
    ASSERT_EQ(::rename(path("list.tmp").toLocal8Bit().constData(), registry().toLocal8Bit().constData()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Pages->tabText(kNotes - 1) == QStringLiteral("從別處來的"); }, 10000));
    EXPECT_EQ(form->NoteList.size(), kNotes);
    EXPECT_EQ(form->Pages->count(), kNotes);
    EXPECT_EQ(form->Pages->tabText(1500), nameOf(1501));
    EXPECT_EQ(form->NoteList.nameAt(1499), nameOf(1499));
    EXPECT_EQ(made(), 2);  // the note in front and the one added
    // The added note shows its text when the user goes to it: Ctrl+Shift+Tab from the first.
    openAndActivate();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(form->Pages->currentIndex(), kNotes - 1);
    ASSERT_TRUE(form->notes().front()->Memo);
    EXPECT_EQ(form->notes().front()->Memo->toPlainText(), QStringLiteral("從別處來的\n"));
    EXPECT_TRUE(prompts.log.empty());
}
