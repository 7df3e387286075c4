// A reminder running out: where the strip goes, which web notes are made anew, which
// tab comes to the front, what the next mouse move does, and reminders that fire while
// a question is up or while a view cannot be made.
#include "tests/reminders/ReminderFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <map>

namespace {

// Four notes: web A, text B, web C, web D.
class Firing : public ReminderFixture {
protected:
    void SetUp() override { startNotes({{"A", false}, {"B", true}, {"C", false}, {"D", false}}); }

    std::map<int, QPointer<QWidget>> viewsNow() const {
        std::map<int, QPointer<QWidget>> v;
        for (int i = 0; i < form->NoteList.size(); ++i)
            if (note(i)->Browser) v[i] = note(i)->Browser;
        return v;
    }
};

struct WalkCase {
    const char* name;
    int reminded;
    QStringList reloaded;  // in the order they are made anew
};

class Walk : public Firing, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walk, WebNotesFromTheLastDownToTheRemindedOneAreMadeAnewAndTextIsLeftAlone) {
    const WalkCase& c = GetParam();
    openEveryView(1);
    ASSERT_EQ(viewsNow().size(), 3u);
    const std::map<int, QPointer<QWidget>> before = viewsNow();
    typeInto(note(1), "typed, not saved");
    const QString memoBefore = memoOf(note(1))->toPlainText();
    const QByteArray fileBefore = readAll(path("B.txt"));
    ReminderTimer* t = remind(c.reminded);
    form->Pages->setCurrentIndex(1);

    ASSERT_TRUE(fireNow(t));
    EXPECT_EQ(fired, QStringList{c.name});
    EXPECT_EQ(form->Pages->currentIndex(), c.reminded);
    EXPECT_EQ(note(c.reminded)->Reminder, nullptr);
    QStringList expected;
    for (const QString& n : c.reloaded) expected << path(n + ".html");
    EXPECT_EQ(webViews.made, expected);
    for (const auto& [i, old] : before) {
        SCOPED_TRACE(noteName(note(i)).toStdString());
        const bool reloaded = c.reloaded.contains(noteName(note(i)));
        EXPECT_EQ(old.isNull(), reloaded);  // a reloaded view is gone, the others stay
        ASSERT_NE(note(i)->Browser, nullptr);
        EXPECT_EQ(note(i)->Browser->parent(), note(i)->Sheet);
        EXPECT_EQ(note(i)->Browser->property("address").toString(), note(i)->FileName);
    }
    EXPECT_EQ(memoOf(note(1))->toPlainText(), memoBefore);
    EXPECT_TRUE(textnote::isEdited(*note(1)));
    EXPECT_EQ(readAll(path("B.txt")), fileBefore);
    EXPECT_TRUE(prompts.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Notes, Walk,
                         ::testing::Values(WalkCase{"D", 3, {"D"}},              // the last, a web note
                                           WalkCase{"A", 0, {"D", "C", "A"}},    // the first: every web note
                                           WalkCase{"B", 1, {"D", "C"}}),        // text in the middle
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Firing, ViewsNeverShownAreNotMadeButTheNoteInFrontGetsItsView) {
    // Collapsed since the start: no view was ever made.
    ReminderTimer* t = remind(2);
    form->Pages->setCurrentIndex(0);
    ASSERT_TRUE(form->dock.alphaBlend);
    ASSERT_TRUE(viewsNow().empty());
    ASSERT_TRUE(fireNow(t));
    EXPECT_EQ(webViews.made, QStringList{path("C.html")});  // once, for the tab now in front
    EXPECT_EQ(note(0)->Browser, nullptr);
    EXPECT_EQ(note(3)->Browser, nullptr);
    EXPECT_EQ(form->Pages->currentIndex(), 2);
}

TEST_F(Firing, AnOlderReminderOfANoteStillNamesItAndBringsItToTheFront) {
    ReminderTimer* older = remind(2);
    remind(2);
    form->Pages->setCurrentIndex(3);  // collapsed: no view made yet
    ASSERT_TRUE(fireNow(older));
    EXPECT_EQ(fired, QStringList{"C"});
    EXPECT_EQ(form->Pages->currentIndex(), 2);
    EXPECT_EQ(webViews.made, QStringList{path("C.html")});
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_TRUE(form->hover.shownByReminder);
    EXPECT_NE(note(2)->Reminder, nullptr);  // the newer one still counts
}

// Two reminders on one note, fired in either order: each names the note, brings it to
// the front, and makes the web notes from the last down to it anew.
class TwoOnOneNote : public Firing, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoOnOneNote, EachFiresOnceNamesTheNoteAndSelectsIt) {
    const bool newerFirst = GetParam();
    openEveryView(0);
    QPointer<ReminderTimer> older = remind(2);
    QPointer<ReminderTimer> newer = remind(2);
    const QStringList downToC{path("D.html"), path("C.html")};

    for (ReminderTimer* t : {newerFirst ? newer.data() : older.data(), newerFirst ? older.data() : newer.data()}) {
        webViews.made.clear();
        form->Pages->setCurrentIndex(0);
        ASSERT_TRUE(fireNow(t));
        EXPECT_EQ(fired.last(), "C");
        EXPECT_EQ(form->Pages->currentIndex(), 2);
        EXPECT_EQ(webViews.made, downToC);
    }
    EXPECT_EQ(note(2)->Reminder, nullptr);
    EXPECT_EQ(fired.size(), 2);
    EXPECT_TRUE(form->reminders()->listing().isEmpty());
    flushDeletes();
    EXPECT_TRUE(older.isNull());
    EXPECT_TRUE(newer.isNull());
}

INSTANTIATE_TEST_SUITE_P(Order, TwoOnOneNote, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NewerFirst" : "OlderFirst"; });

TEST_F(Firing, FiredTimerIsReleasedAndALaterTimerNeverSelectsTheFirstNote) {
    QPointer<ReminderTimer> first = remind(1);
    const ReminderTimer* firstAddress = first.data();
    ASSERT_TRUE(fireNow(first));
    EXPECT_EQ(note(1)->Reminder, nullptr);
    flushDeletes();
    ASSERT_TRUE(first.isNull());
    // Made right after the release, the new timer may well sit where the old one was.
    ReminderTimer* second = remind(3);
    SCOPED_TRACE(second == firstAddress ? "storage reused" : "storage not reused");
    form->Pages->setCurrentIndex(0);
    ASSERT_TRUE(fireNow(second));
    EXPECT_EQ(fired, QStringList({"B", "D"}));
    EXPECT_EQ(form->Pages->currentIndex(), 3);
}

// ---- where the strip goes ----------------------------------------------------------------

class Placement : public Firing, public ::testing::WithParamInterface<bool> {};

TEST_P(Placement, StripOpensInTheMiddleAndTheNextMoveSendsItBackCollapsed) {
    const bool expandedBefore = GetParam();
    if (expandedBefore) {
        QTest::mouseMove(form.get(), QPoint(50, 25));  // over the tab: it opens in its corner
        ASSERT_FALSE(form->dock.alphaBlend);
        ASSERT_EQ(form->geometry().right(), cornerRect().right());
    }
    ReminderTimer* t = remind(2);
    ASSERT_TRUE(fireNow(t));
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_EQ(form->windowOpacity(), 1.0);
    EXPECT_EQ(form->geometry(), centredRect());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->hover.shownByReminder);
    EXPECT_TRUE(form->mask().contains(QPoint(200, 434)));  // the outline follows the full size
    EXPECT_EQ(form->Button1->x(), 275 - 17);

    moveOver(QPoint(100, 425));  // bare surface, well inside the margin
    EXPECT_TRUE(form->dock.alphaBlend);
    EXPECT_FALSE(form->hover.shownByReminder);
    EXPECT_EQ(form->geometry(), cornerRect());
    EXPECT_FALSE(form->mask().contains(QPoint(200, 434)));
    // From then on the ordinary hover rules apply again.
    moveOver(QPoint(50, 25));
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_EQ(form->geometry().right(), cornerRect().right());
}

INSTANTIATE_TEST_SUITE_P(State, Placement, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WhileExpanded" : "WhileCollapsed"; });

TEST_F(Firing, SecondReminderWhileStillCentredCentresAgain) {
    ReminderTimer* a = remind(0);
    ReminderTimer* d = remind(3);
    ASSERT_TRUE(fireNow(a));
    ASSERT_TRUE(fireNow(d));
    EXPECT_EQ(form->geometry(), centredRect());
    EXPECT_EQ(form->Pages->currentIndex(), 3);
    moveOver(QPoint(100, 425));
    EXPECT_EQ(form->geometry(), cornerRect());
}

// ---- while something else holds the input ------------------------------------------------

TEST_F(Firing, ReminderFiringDuringAQuestionIsHandledThere) {
    // "刪除" on the first note asks first; meanwhile a reminder on another note, or on
    // that note itself, runs out. A goes first, then B.
    for (int reminded : {2, 0}) {
        SCOPED_TRACE(reminded);
        prompts.log.clear();
        fired.clear();
        PageInfo* pressed = note(0);
        const QString remindedName = noteName(note(reminded));
        QPointer<QWidget> sheet = pressed->Sheet;
        ReminderTimer* t = remind(reminded);
        form->Pages->setCurrentIndex(0);
        bool firedInside = false;
        int frontInside = -1;
        prompts.okCancel.push_back([&] {
            firedInside = fireNow(t);
            frontInside = form->Pages->currentIndex();
            return true;
        });
        form->Button4Click();
        EXPECT_TRUE(firedInside);
        EXPECT_EQ(frontInside, reminded);
        EXPECT_EQ(prompts.count("ask"), 1);
        EXPECT_EQ(fired, QStringList{remindedName});
        EXPECT_EQ(form->geometry(), centredRect());
        // The note asked about is the one deleted, whatever came to the front.
        EXPECT_FALSE(form->NoteList.contains(pressed));
        EXPECT_TRUE(sheet.isNull());
        flushDeletes();
        moveOver(QPoint(100, 425));
    }
    ASSERT_EQ(form->NoteList.size(), 2);
    EXPECT_EQ(noteName(note(0)), "C");
    EXPECT_EQ(noteName(note(1)), "D");
}

TEST_F(Firing, ReminderFiringWhileTheCustomDialogIsUpDecidesWhichNoteGetsTheNewOne) {
    ReminderTimer* onD = remind(3);
    form->Pages->setCurrentIndex(0);
    bool firedInside = false;
    chooseCustom([&] {
        firedInside = fireNow(onD);
        form2->Edit1->setText("0");
        form2->Edit2->setText("0");
        form2->Edit3->setText("5");
        form2->Button1->click();
    });
    EXPECT_TRUE(firedInside);
    EXPECT_EQ(note(0)->Reminder, nullptr);
    ASSERT_NE(note(3)->Reminder, nullptr);  // the note in front when the dialog closed
    EXPECT_EQ(note(3)->Reminder->interval(), 5000u);
    EXPECT_TRUE(prompts.log.empty());
}

// ---- a view that cannot be made -----------------------------------------------------------

TEST_F(Firing, AViewThatCannotBeMadeIsSaidOnceAndTheReminderStillFires) {
    openEveryView(3);
    const std::map<int, QPointer<QWidget>> before = viewsNow();
    QPointer<ReminderTimer> t = remind(0, 3600000);
    form->Pages->setCurrentIndex(3);
    webViews.failFor << path("C.html");
    ASSERT_TRUE(fireNow(t));
    EXPECT_EQ(fired, QStringList{"A"});  // told, by its name
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") > 0; }, 2000));
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.texts("error").first().contains(path("C.html")));
    // The walk went on past C down to A.
    EXPECT_EQ(webViews.made, (QStringList{path("D.html"), path("A.html")}));
    EXPECT_EQ(webViews.refused, QStringList{path("C.html")});
    EXPECT_EQ(note(2)->Browser, nullptr);  // its old view is gone, no new one
    EXPECT_TRUE(before.at(0).isNull());    // A was made anew
    EXPECT_EQ(form->Pages->currentIndex(), 0);
    EXPECT_EQ(form->geometry(), centredRect());
    // Spent: it does not come back.
    EXPECT_TRUE(form->reminders()->listing().isEmpty());
    QTest::qWait(300);
    EXPECT_EQ(fired.size(), 1);
    EXPECT_EQ(prompts.count("error"), 1);
}

TEST_F(Firing, ARemindedNoteWhoseViewCannotBeMadeComesToTheFrontAndItIsSaidOnce) {
    // Collapsed, so A has no view yet; it is made when A comes to the front, and fails.
    QPointer<ReminderTimer> t = remind(0, 3600000);
    form->Pages->setCurrentIndex(1);
    webViews.failFor << path("A.html");
    ASSERT_TRUE(fireNow(t));
    EXPECT_EQ(fired, QStringList{"A"});
    EXPECT_EQ(form->Pages->currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("error") > 0; }, 2000));
    QTest::qWait(300);
    EXPECT_EQ(prompts.texts("error").size(), 1) << prompts.texts("error").join('|').toStdString();
    EXPECT_EQ(webViews.refused, QStringList{path("A.html")});  // tried once
    // Shown again by the user, it is tried again.
    webViews.failFor.clear();
    form->Pages->setCurrentIndex(1);
    form->Pages->setCurrentIndex(0);
    EXPECT_EQ(webViews.made, QStringList{path("A.html")});
}

// ---- the real browser ------------------------------------------------------------------

class FiringWithBrowser : public ReminderFixture {};

TEST_F(FiringWithBrowser, RemindedWebNoteGetsANewBrowserAtItsOwnFile) {
    startNotes({{"Page", false}, {"Text", true}}, /*realBrowser=*/true);
    form->Expand();  // the first tab is shown: its browser is made
    ASSERT_NE(note(0)->Browser, nullptr) << prompts.texts("error").join('\n').toStdString();
    QPointer<QWidget> old = note(0)->Browser;
    EXPECT_STREQ(old->metaObject()->className(), "QWebEngineView");
    ReminderTimer* t = remind(0);
    form->Pages->setCurrentIndex(1);
    ASSERT_TRUE(fireNow(t));
    EXPECT_TRUE(old.isNull());
    QWidget* now = note(0)->Browser;
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now->metaObject()->className(), "QWebEngineView");
    EXPECT_EQ(now->parent(), note(0)->Sheet);
    EXPECT_EQ(now->property("url").toUrl(), QUrl::fromLocalFile(path("Page.html")));
    EXPECT_EQ(form->Pages->currentIndex(), 0);
    EXPECT_EQ(prompts.texts("error"), QStringList{});
}

}  // namespace

namespace {

// The page's own dialog (alert, confirm, a file chooser) is a window whose parent is the view.
QDialog* pageDialog(QWidget* view) {
    QWidget* m = QApplication::activeModalWidget();
    for (QWidget* w = m; w && view; w = w->parentWidget())
        if (w == view) return qobject_cast<QDialog*>(m);
    return nullptr;
}

TEST_F(FiringWithBrowser, AReminderWhileThePageShowsAnAlertReloadsItAfterTheAlert) {
    startNotes({{"Page", false}, {"Text", true}}, /*realBrowser=*/true);
    writeAll(path("Page.html"), "<html><body><p>page</p><script>alert('from the page')</script></body></html>");
    ReminderTimer* t = remind(0);
    // Inside the alert's own loop the reminder runs out; the alerts of the page loaded
    // anew are answered as a user would.
    int alerts = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* d = pageDialog(note(0)->Browser);
        if (!d || !d->isVisible()) return;
        if (++alerts == 1) {
            t->start(1);
            return;
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    watch.start();
    form->Expand();  // the page's view is made; the page says something
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts >= 2; }, 30000)) << "the page was not loaded again";
    watch.stop();
    EXPECT_EQ(fired, QStringList{"Page"});
    ASSERT_NE(note(0)->Browser, nullptr);
    EXPECT_EQ(note(0)->Browser->property("url").toUrl(), QUrl::fromLocalFile(path("Page.html")));
    EXPECT_EQ(prompts.texts("error"), QStringList{});
}

}  // namespace
