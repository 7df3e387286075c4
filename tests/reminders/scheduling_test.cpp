// Starting reminders: the preset commands of both submenus, the custom-time dialog as
// a user drives it, notes without any note, and what happens to the timers of a note
// when notes are deleted.
#include "tests/reminders/ReminderFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cstdint>
#include <ostream>

namespace {

// Compared as a whole with the shown text by both NoNotes tests, so a change of wording in the
// program has to be made here too.
const QString kNoNotes = QStringLiteral("目前沒有任何筆記。請先按「新增」加入一筆筆記，再設定時間提示。");

// Three notes, so that the tests which work on index 1 have a neighbour on either side: a reminder
// put on the wrong note shows up as a non-null Reminder on note 0 or 2. B is a web note, the other
// two are text notes.
class Scheduling : public ReminderFixture {
protected:
    void SetUp() override { startNotes({{"A", true}, {"B", false}, {"C", true}}); }
};

// ---- presets ---------------------------------------------------------------------------

struct PresetCase {
    // The object name of the menu action, which the tests look up with findChild; a renamed action
    // gives a null item.
    const char* action;
    std::uint32_t ms;
};

// Runs through the presets of both submenus without clearing up between them. From the second pass
// on, note 1 already has the timer of the pass before, and `before` points to it: a command that
// merely restarted that timer would fail the comparison. The intervals are 15, 30, 60 and 120
// minutes in milliseconds, e.g. 15 * 60 * 1000 = 900000.
TEST_F(Scheduling, EveryPresetItemStartsItsIntervalOnTheSelectedNote) {
    const PresetCase cases[] = {
        {"N3", 900000},   {"N4", 1800000},  {"N5", 3600000},  {"N6", 7200000},   // 時間提示1
        {"N8", 900000},   {"N9", 1800000},  {"N10", 3600000}, {"N12", 7200000},  // 時間提示2
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.action);
        form->Pages->setCurrentIndex(1);
        auto* item = form->PopupMenu->findChild<QAction*>(c.action);
        ASSERT_NE(item, nullptr);
        ReminderTimer* before = note(1)->Reminder;
        item->trigger();
        ReminderTimer* t = note(1)->Reminder;
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, before);
        EXPECT_EQ(t->interval(), c.ms);
        EXPECT_TRUE(t->isActive());
        EXPECT_GT(t->remainingMs(), 0);
        // Time may already have passed since the start, so only the range can be checked, not the
        // exact value.
        EXPECT_LE(t->remainingMs(), qint64(c.ms));
        EXPECT_EQ(t->parent(), note(1)->Sheet);  // dies with the note's tab
        EXPECT_EQ(form->ReminderInterval, qint32(c.ms));
        EXPECT_EQ(note(0)->Reminder, nullptr);
        EXPECT_EQ(note(2)->Reminder, nullptr);
    }
    EXPECT_TRUE(prompts.log.empty());
}

// A note's Reminder names just the newest timer, while older ones go on running unnamed. The test
// therefore holds both through QPointer, which turns null when the timer is destroyed, and fires
// the older one first.
TEST_F(Scheduling, TwoRemindersOnOneNoteBothRunAndEachBringsTheNoteToTheFront) {
    form->Pages->setCurrentIndex(2);
    form->N5Click();
    QPointer<ReminderTimer> older = note(2)->Reminder;
    form->N3Click();
    QPointer<ReminderTimer> newer = note(2)->Reminder;
    ASSERT_TRUE(older && newer);
    EXPECT_NE(older.data(), newer.data());
    EXPECT_EQ(note(2)->Reminder, newer);
    EXPECT_TRUE(older->isActive());
    EXPECT_EQ(older->interval(), 3600000u);
    EXPECT_EQ(newer->interval(), 900000u);
    EXPECT_NE(older->id(), newer->id());

    // Both fire, each naming its note and bringing it to the front.
    form->Pages->setCurrentIndex(0);
    // Page 0 is selected before each firing; otherwise C would be in front already and the check
    // of the page would prove nothing.
    ASSERT_TRUE(fireNow(older));
    EXPECT_EQ(fired.last(), "C");
    EXPECT_EQ(form->Pages->currentIndex(), 2);
    // An older timer that fires must leave the pointer alone, since it names another timer that
    // still runs. Only when the named one fires does it go back to null, as checked below.
    EXPECT_EQ(note(2)->Reminder, newer);
    form->Pages->setCurrentIndex(0);
    ASSERT_TRUE(fireNow(newer));
    EXPECT_EQ(fired.last(), "C");
    EXPECT_EQ(form->Pages->currentIndex(), 2);
    EXPECT_EQ(note(2)->Reminder, nullptr);
    // Timers that have fired are given up by deferred deletion, so the two QPointers are looked at
    // only after those deletions have been carried out.
    flushDeletes();
    EXPECT_TRUE(older.isNull());
    EXPECT_TRUE(newer.isNull());
}

// ---- no notes --------------------------------------------------------------------------

class NoNotes : public ReminderFixture {
protected:
    void SetUp() override { startNotes({}); }
};

// With no note the command still stores its interval in ReminderInterval; what must not happen is
// that a timer is made. The search covers the whole form, as there is no note to look at.
TEST_F(NoNotes, PresetsSayThereIsNoNoteAndStartNothing) {
    const PresetCase cases[] = {{"N3", 900000}, {"N4", 1800000}, {"N10", 3600000}, {"N12", 7200000}};
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.action);
        prompts.log.clear();
        form->PopupMenu->findChild<QAction*>(c.action)->trigger();
        EXPECT_EQ(prompts.log.size(), 1u);
        // Stops the test before back() is called on an empty log, which would be undefined; the
        // EXPECT above only records the failure and goes on.
        ASSERT_FALSE(prompts.log.empty());
        EXPECT_EQ(prompts.log.back().text, kNoNotes);
        EXPECT_EQ(form->ReminderInterval, qint32(c.ms));
        EXPECT_TRUE(form->findChildren<ReminderTimer*>().isEmpty());
    }
}

// The missing note is found out after the dialog is confirmed, not before it opens: by then the 5
// seconds entered are in ReminderInterval as 5000. Closing the dialog gives no time, so even the
// notice about missing notes stays away.
TEST_F(NoNotes, CustomShowsTheDialogFirstThenSaysThereIsNoNote) {
    bool shown = false;
    chooseCustom([&] {
        shown = form2->isVisible();
        enterAndConfirm("0", "0", "5");
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(prompts.texts("error"), QStringList{kNoNotes});
    EXPECT_EQ(form->ReminderInterval, 5000);

    // Closed without "確定": nothing to say, nothing started.
    prompts.log.clear();
    chooseCustom([&] { form2->close(); });
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_TRUE(form->findChildren<ReminderTimer*>().isEmpty());
}

// ---- the custom-time dialog ------------------------------------------------------------

struct CustomCase {
    const char* h;
    const char* m;
    const char* s;
    // Unsigned, because the longest time, 4294967000 ms, does not fit in a signed 32-bit number.
    std::uint32_t ms;     // 0: refused
    const char* notice;   // the notice when refused
    // Counts from 1 and is used as index fieldAtFault - 1, so each refused row needs 1, 2 or 3.
    // Accepted rows carry 0, which is not read.
    int fieldAtFault;     // 1 hours, 2 minutes, 3 seconds
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CustomCase. Failures then name a row as e.g. 1:30:15 instead of dumping the bytes of the struct.
void PrintTo(const CustomCase& c, std::ostream* os) { *os << c.h << ':' << c.m << ':' << c.s; }

class CustomTime : public Scheduling, public ::testing::WithParamInterface<CustomCase> {};

// The dialog is modal, so everything about its open state is noted inside the callback and judged
// afterwards. An accepted time closes it and starts a timer on B; a refused one leaves it open
// with one notice, the field at fault focused and its text selected, ready to be typed over.
TEST_P(CustomTime, OkStartsTheTimeOrExplainsAndKeepsTheDialogOpen) {
    const CustomCase& c = GetParam();
    // A value that no row produces: if it is still there after a refusal, the refused input was
    // not stored.
    form->ReminderInterval = 12345;  // from an earlier command
    form->Pages->setCurrentIndex(1);
    bool openAfterOk = false;
    QWidget* focused = nullptr;
    QString selected;
    chooseCustom([&] {
        enterAndConfirm(c.h, c.m, c.s);
        openAfterOk = form2->isVisible();
        focused = form2->focusWidget();
        if (auto* e = qobject_cast<QLineEdit*>(focused)) selected = e->selectedText();
        // A refused time leaves the dialog up, and the menu command does not return until it is
        // closed.
        if (openAfterOk) form2->close();  // the close box
    });
    if (c.ms != 0) {
        EXPECT_FALSE(openAfterOk);
        EXPECT_TRUE(prompts.log.empty());
        ASSERT_NE(note(1)->Reminder, nullptr);
        EXPECT_EQ(note(1)->Reminder->interval(), c.ms);
        EXPECT_TRUE(note(1)->Reminder->isActive());
        // ReminderInterval is signed, so times above 2^31 - 1 read as negative there: 4294967000
        // becomes 4294967000 - 4294967296 = -296. The timer's own interval, checked above, is the
        // unsigned value.
        EXPECT_EQ(form->ReminderInterval, static_cast<qint32>(c.ms));  // the same 32 bits
    } else {
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(prompts.texts("message"), QStringList{QString::fromUtf8(c.notice)});
        QLineEdit* const fields[] = {form2->Edit1, form2->Edit2, form2->Edit3};
        EXPECT_EQ(focused, fields[c.fieldAtFault - 1]);
        EXPECT_EQ(selected, fields[c.fieldAtFault - 1]->text());
        EXPECT_EQ(note(1)->Reminder, nullptr);
        EXPECT_EQ(form->ReminderInterval, 12345);
    }
    EXPECT_EQ(note(0)->Reminder, nullptr);
    EXPECT_EQ(note(2)->Reminder, nullptr);
}

// The limit is the last whole second that fits in 32 unsigned bits of milliseconds: 1193 * 3600 +
// 2 * 60 + 47 = 4294967 s, or 4294967000 ms, with 4294967295 as the highest number. One second
// more is refused. A total that is zero or too long is blamed on the hours, even when the seconds
// caused it, as in the row with 4294968 seconds. With several bad fields the first one is named:
// three empty ones ask for the hours. A leading blank and a plus sign are accepted, hexadecimal is
// not.
INSTANTIATE_TEST_SUITE_P(
    Times, CustomTime,
    ::testing::Values(
        CustomCase{"1", "30", "15", 5415000, "", 0},
        CustomCase{"0", "90", "0", 5400000, "", 0},  // minutes above 59 are minutes
        CustomCase{"1", "30", "0", 5400000, "", 0},
        CustomCase{"0", "0", "75", 75000, "", 0},
        CustomCase{" +2", "0", "0", 7200000, "", 0},
        CustomCase{"1193", "2", "47", 4294967000u, "", 0},  // the longest: above 2^31, below 2^32
        CustomCase{"0", "0", "0", 0, "提醒時間必須大於零", 1},
        CustomCase{"-1", "0", "0", 0, "「時」欄不可為負數", 1},
        CustomCase{"1", "-5", "0", 0, "「分」欄不可為負數", 2},
        CustomCase{"1193", "2", "48", 0, "提醒時間不可超過 49 天 17 時 2 分 47 秒", 1},
        CustomCase{"0", "0", "4294968", 0, "提醒時間不可超過 49 天 17 時 2 分 47 秒", 1},
        CustomCase{"abc", "0", "5", 0, "「時」欄請輸入整數", 1},
        CustomCase{"", "", "", 0, "「時」欄請輸入整數", 1},
        CustomCase{"1", "3x", "0", 0, "「分」欄請輸入整數", 2},
        CustomCase{"1", "0", "", 0, "「秒」欄請輸入整數", 3},
        CustomCase{"1", "0", "0x10", 0, "「秒」欄請輸入整數", 3},
        CustomCase{"2147483648", "0", "0", 0, "提醒時間不可超過 49 天 17 時 2 分 47 秒", 1},
        CustomCase{"4294967296", "0", "0", 0, "提醒時間不可超過 49 天 17 時 2 分 47 秒", 1},
        CustomCase{"1", "0", "-99999999999", 0, "「秒」欄不可為負數", 3}));

// 4294967296 is 2^32 and would be 0 if cut to 32 bits. With zero minutes and seconds the user
// would then be told that the time must be above zero, so the exact notice matters here. The
// digits arrive as key presses, the way a user gives them.
TEST_F(Scheduling, AnHourCountBeyond32BitsTypedInNamesTheLimit) {
    form->Pages->setCurrentIndex(1);
    bool openAfterOk = false;
    chooseCustom([&] {
        QTest::keyClicks(form2->Edit1, "4294967296");  // typed over the selected text
        form2->Edit2->selectAll();
        QTest::keyClicks(form2->Edit2, "0");
        form2->Edit3->selectAll();
        QTest::keyClicks(form2->Edit3, "0");
        QTest::mouseClick(form2->Button1, Qt::LeftButton);
        openAfterOk = form2->isVisible();
        if (openAfterOk) form2->close();
    });
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(prompts.texts("message"), QStringList{QStringLiteral("提醒時間不可超過 49 天 17 時 2 分 47 秒")});
    EXPECT_EQ(note(1)->Reminder, nullptr);
}

TEST_F(Scheduling, ClearEmptiesTheFieldsAndOkThenAsksForTheHours) {
    QStringList afterClear;
    bool openAfterOk = false;
    chooseCustom([&] {
        form2->Edit1->setText("1");
        form2->Edit2->setText("2");
        form2->Edit3->setText("3");
        form2->Button2->click();
        // Read before "確定" is pressed, so that the check concerns the clearing alone.
        afterClear << form2->Edit1->text() << form2->Edit2->text() << form2->Edit3->text();
        form2->Button1->click();
        openAfterOk = form2->isVisible();
        form2->close();
    });
    EXPECT_EQ(afterClear, QStringList({"", "", ""}));
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(prompts.texts("message"), QStringList{"「時」欄請輸入整數"});
    EXPECT_EQ(note(0)->Reminder, nullptr);
}

// Both sources of a time are filled on purpose: a valid 5 seconds in the fields and 900000 left by
// an earlier preset. Closing must start neither and must leave the stored interval as it was.
// Escape is sent to a field, not to the dialog, since that is where the focus is while typing.
TEST_F(Scheduling, ClosingWithoutOkStartsNothingWhateverWasSetBefore) {
    struct Way {
        const char* name;
        std::function<void(TForm2*)> close;
    };
    const Way ways[] = {
        {"close box", [](TForm2* d) { d->close(); }},
        {"Escape", [](TForm2* d) { QTest::keyClick(d->Edit2, Qt::Key_Escape); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        form->ReminderInterval = 900000;  // a preset chose it before
        chooseCustom([&] {
            form2->Edit1->setText("0");
            form2->Edit2->setText("0");
            form2->Edit3->setText("5");
            w.close(form2.get());
        });
        EXPECT_FALSE(form2->isVisible());
        EXPECT_TRUE(form->findChildren<ReminderTimer*>().isEmpty());
        EXPECT_EQ(form->ReminderInterval, 900000);
    }
    EXPECT_TRUE(prompts.log.empty());
}

// The first showing finds empty fields and sets 0:1:30; the other two press "確定" on what they
// find. Each gives 60000 + 30000 = 90000 ms, which shows that the texts survive the closing of the
// dialog and that all three commands read them again.
TEST_F(Scheduling, EveryCustomItemOpensTheSameDialogAndTextsStayForTheNextTime) {
    QStringList firstShowing;
    QStringList laterShowings;
    int showings = 0;
    for (const char* name : {"N7", "N13", "N2"}) {
        SCOPED_TRACE(name);
        // Queued before the command is triggered: trigger() blocks while the modal dialog is up,
        // so the callback has to run from the dialog's own event loop.
        QTimer::singleShot(0, form2.get(), [&] {
            const QStringList texts{form2->Edit1->text(), form2->Edit2->text(), form2->Edit3->text()};
            if (showings++ == 0) {
                firstShowing = texts;
                form2->Edit1->setText("0");
                form2->Edit2->setText("1");
                form2->Edit3->setText("30");
            } else {
                laterShowings << texts.join(':');
            }
            form2->Button1->click();
        });
        form->Pages->setCurrentIndex(0);
        form->PopupMenu->findChild<QAction*>(name)->trigger();
        ASSERT_NE(note(0)->Reminder, nullptr);
        EXPECT_EQ(note(0)->Reminder->interval(), 90000u);
    }
    EXPECT_EQ(firstShowing, QStringList({"", "", ""}));
    EXPECT_EQ(laterShowings, QStringList({"0:1:30", "0:1:30"}));
    // All three are on note 0; a new command adds a timer and does not replace the one before.
    EXPECT_EQ(form->findChildren<ReminderTimer*>().size(), 3);  // each command, one more
}

// Enter moves from field to field and at last to the button, also with Shift or Ctrl held and from
// the keypad. The step is made on release, hence "Edit1" twice in the expected list: at the start,
// and while the key is still down. The time entered is 3600000 + 1800000 + 15000 = 5415000 ms.
TEST_F(Scheduling, TimeIsEnteredAndConfirmedFromTheKeyboardAlone) {
    QStringList steps;
    bool openAfterPressOnly = false;
    chooseCustom([&] {
        auto focus = [&] { return form2->focusWidget() ? form2->focusWidget()->objectName() : QString("none"); };
        steps << focus();
        QTest::keyClicks(form2->Edit1, "1");
        // Enter going down does nothing, not even the dialog's own default action.
        QTest::keyPress(form2->Edit1, Qt::Key_Return);
        steps << focus();
        openAfterPressOnly = form2->isVisible();
        QTest::keyRelease(form2->Edit1, Qt::Key_Return);
        steps << focus();
        QTest::keyClicks(form2->Edit2, "30");
        QTest::keyClick(form2->Edit2, Qt::Key_Return, Qt::ShiftModifier);
        steps << focus();
        QTest::keyClicks(form2->Edit3, "15");
        QTest::keyClick(form2->Edit3, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        steps << focus();
        QTest::keyClick(form2->Button1, Qt::Key_Return);  // presses the focused "確定"
    });
    EXPECT_EQ(steps, QStringList({"Edit1", "Edit1", "Edit2", "Edit3", "Button1"}));
    EXPECT_TRUE(openAfterPressOnly);
    ASSERT_NE(note(0)->Reminder, nullptr);
    EXPECT_EQ(note(0)->Reminder->interval(), 5415000u);
}

TEST_F(Scheduling, OnlyTheReleaseOfAnEnterPressedInTheFieldMovesOn) {
    // Enter pressed on "確定" refuses the empty hours and puts the focus on them; the
    // release of that same key must not carry the focus on to the minutes.
    QString focusAfterRelease;
    QString focusAfterOwnEnter;
    chooseCustom([&] {
        form2->Button1->setFocus();
        QTest::keyPress(form2->Button1, Qt::Key_Return);
        // Sent to the widget that has the focus now, as a real keyboard would do it: the refusal
        // has moved the focus from the button to the hours between press and release.
        QTest::keyRelease(form2->focusWidget(), Qt::Key_Return);
        focusAfterRelease = form2->focusWidget()->objectName();
        // A full click, press and release in the same field, does move on. This shows that the
        // stray release before it left nothing behind that blocks the next Enter.
        QTest::keyClick(form2->Edit1, Qt::Key_Return);
        focusAfterOwnEnter = form2->focusWidget()->objectName();
        form2->close();
    });
    EXPECT_EQ(prompts.texts("message"), QStringList{"「時」欄請輸入整數"});
    EXPECT_EQ(focusAfterRelease, "Edit1");
    EXPECT_EQ(focusAfterOwnEnter, "Edit2");
}

// Tab in the order the fields are read and labelled: 時, 分, 秒, then the buttons; each
// field is named by its label (a screen reader says "時" for the first).
TEST_F(Scheduling, TabGoesHoursMinutesSecondsAndEnterOnClearClears) {
    QStringList order;
    QStringList afterEnterOnClear;
    chooseCustom([&] {
        form2->Edit1->setText("9");
        form2->Edit2->setText("9");
        form2->Edit3->setText("9");
        order << form2->focusWidget()->objectName();
        // Five Tabs from the first field pass the other four widgets and come round to it again,
        // which is why the expected order has six names.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(form2->focusWidget(), Qt::Key_Tab);
            order << form2->focusWidget()->objectName();
        }
        form2->Button2->setFocus();
        QTest::keyClick(form2->Button2, Qt::Key_Enter);
        afterEnterOnClear << form2->Edit1->text() << form2->Edit2->text() << form2->Edit3->text();
        form2->close();
    });
    EXPECT_EQ(order, QStringList({"Edit1", "Edit2", "Edit3", "Button1", "Button2", "Edit1"}));
    EXPECT_EQ(form2->Label2->buddy(), form2->Edit1);
    EXPECT_EQ(form2->Label3->buddy(), form2->Edit2);
    EXPECT_EQ(form2->Label4->buddy(), form2->Edit3);
    EXPECT_EQ(afterEnterOnClear, QStringList({"", "", ""}));
    // Enter on the clear button must not confirm as well: "確定" on the emptied fields would have
    // put a notice in the log.
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(Scheduling, DialogCaptionsAreShownWhole) {
    EXPECT_EQ(form2->windowTitle(), "Form2");
    for (QLabel* l : {form2->Label1, form2->Label2, form2->Label3, form2->Label4}) {
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_TRUE(l->text().endsWith("     "));  // the blanks are part of the caption
        // The size hint is measured with the font in use and includes the trailing blanks, so a
        // larger font or a longer caption that no longer fits is caught here.
        EXPECT_GE(l->width(), l->sizeHint().width());
        EXPECT_GE(l->height(), l->sizeHint().height());
        EXPECT_TRUE(form2->rect().contains(l->geometry()));
    }
    for (QPushButton* b : {form2->Button1, form2->Button2}) {
        // QDialog clicks a default or auto-default button when Enter goes down in a field. Both
        // are off so that Enter can lead through the fields instead of confirming a half-entered
        // time.
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
}

// ---- reminders and deleted notes --------------------------------------------------------

// Deletes note i through the note book's own delete (what 刪除 runs once it is
// answered): the record leaves the list, its tab and everything on it go.
void deleteByHand(TForm1* form, int i) {
    // A failed ASSERT returns from this helper only, and the calling test runs on; callers check
    // the result of the deletion themselves.
    ASSERT_TRUE(form->notes().deleteNote(form->NoteList[i]));
}

// Deleting A moves C from index 2 to 1. A timer that remembered its note by index would now point
// past the end of the list, so it has to find the note by its record or tab. Page 0 is selected
// before the firing so that the change to C's tab can be seen.
TEST_F(Scheduling, ReminderKeepsItsNoteWhenANoteBeforeItIsDeleted) {
    ReminderTimer* onC = remind(2);
    PageInfo* c = note(2);
    form->Pages->setCurrentIndex(1);
    deleteByHand(form.get(), 0);
    ASSERT_EQ(form->Pages->count(), 2);
    ASSERT_EQ(form->NoteList.indexOf(c), 1);
    form->Pages->setCurrentIndex(0);
    ASSERT_TRUE(fireNow(onC));
    EXPECT_EQ(fired.last(), "C");
    EXPECT_EQ(form->Pages->currentWidget(), c->Sheet);
    EXPECT_EQ(c->Reminder, nullptr);
}

// B's Reminder names only the newer timer, so the older one can go only with the tab that both
// have as parent. The QPointers are checked straight after the deletion, without waiting for
// deferred deletes: the timers must be gone by the time it returns.
TEST_F(Scheduling, DeletingANoteStopsAllItsTimers) {
    QPointer<ReminderTimer> older = remind(1);
    QPointer<ReminderTimer> newer = remind(1);
    QPointer<ReminderTimer> other = remind(2);
    // Both are restarted at 1 ms, so they would fire during the wait below if either outlived its
    // note.
    older->start(1);
    newer->start(1);
    deleteByHand(form.get(), 1);
    EXPECT_TRUE(older.isNull());
    EXPECT_TRUE(newer.isNull());
    ASSERT_FALSE(other.isNull());
    EXPECT_TRUE(other->isActive());
    QTest::qWait(50);  // long enough for the 1 ms timers, had they survived
    EXPECT_TRUE(fired.isEmpty());
    // The other note's reminder still fires and finds its own tab.
    ASSERT_TRUE(fireNow(other));
    EXPECT_EQ(fired, QStringList{"C"});
    // With B gone, C has moved up to index 1.
    EXPECT_EQ(form->Pages->currentWidget(), note(1)->Sheet);
}

}  // namespace
