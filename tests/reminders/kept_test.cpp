// Reminders that last: the file beside the registry, what a start makes of it (also
// when it is damaged, hand-edited, from a newer version, unreadable or too big), the
// missed ones, cancelling from the menu, deleted notes, a wall clock that is set
// while the program runs, and the registry's bytes, which none of this touches.
#include "app/Notify.h"
#include "core/reminder_file.h"
#include "reminders/ReminderList.h"
#include "reminders/ReminderStore.h"
#include "tests/reminders/ReminderFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2026-12-21T06:30:00Z
constexpr qint64 kNow = 1797834600000;

QString line(qint64 due, quint32 interval, const QString& name) {
    return QString::fromStdString(qv::formatUtc(due)) + ' ' + QString::number(interval) + ' ' + name + '\n';
}

std::vector<qv::StoredReminder> entriesIn(const QString& path) {
    return qv::parseReminderFile(readAll(path).toStdString()).entries;
}

struct Fired {
    QString name;
    QString wasDue;
};

class Kept : public ReminderFixture {
protected:
    qint64 now = kNow;
    QList<Fired> fires;

    QString keptFile() const { return ReminderStore::pathBeside(registry()); }
    // The file as the program has written it by now (it writes on a thread of its own).
    std::vector<qv::StoredReminder> keptEntries() {
        if (form) form->reminders()->waitForWrites();
        return entriesIn(keptFile());
    }
    QByteArray keptBytes() {
        if (form) form->reminders()->waitForWrites();
        return readAll(keptFile());
    }

    // Two text notes, A and B; the clock reads `now`.
    void startAB() {
        wallClock = [this] { return now; };
        startNotes({{"A", true}, {"B", true}});
        QObject::connect(form.get(), &TForm1::reminderFired,
                         [this](const QString& name, const QString& due) { fires << Fired{name, due}; });
    }
    void restart() {
        form3.reset();
        form2.reset();
        form.reset();
        fired.clear();
        fires.clear();
        start(-1, &webViews);
        form->show();
        QObject::connect(form.get(), &TForm1::reminderFired, [this](const QString& name) { fired << name; });
        QObject::connect(form.get(), &TForm1::reminderFired,
                         [this](const QString& name, const QString& due) { fires << Fired{name, due}; });
    }
    QStringList listing() const { return form->reminders()->listing(); }
    QMenu* cancelMenu() const { return form->PopupMenu->findChild<QMenu*>("CancelMenu"); }

    // The custom command, as the user gives it 0 h 0 min `seconds` s, on note i.
    void remindInSeconds(int i, int seconds) {
        form->Pages->setCurrentIndex(i);
        chooseCustom([&] { enterAndConfirm("0", "0", QString::number(seconds)); });
    }
};

// ---- the bad-input table ------------------------------------------------------------

struct BadInput {
    const char* what;
    std::function<void(const QString& path)> make;  // puts the file (or what stands there) in place
    QStringList restored;       // the listing after start
    QStringList noticeHas;      // empty: no notice at all
    bool rewritable = true;     // a new reminder can be written there
};

TEST_F(Kept, BadInputTable) {
    const QString good = line(kNow + 600000, 900000, "A");
    // Bigger than any file the program writes.
    const QByteArray oversized = QByteArray(int(qv::kMaxReminderFileBytes) + 1024 * 1024, '#');
    const BadInput cases[] = {
        {"missing", [](const QString&) {}, {}, {}},
        {"damaged",
         [&](const QString& p) {
             writeAll(p, ("quorvane-reminders 1\n" + good).toUtf8() + QByteArray("\x00\x01garbage\n", 10) +
                             "2026-12-21T07:00:00.000Z 60000 B\n2026-12-21T0");
         },
         // B is due at 15:00 but was set for a minute: it fires a minute after start.
         {"「B」 14:31", "「A」 14:40"},
         {"有 2 行無法讀取", "第 3 行", "第 5 行"}},
        {"hand-edited: CR LF, comments, blanks, other letter case",
         [&](const QString& p) {
             writeAll(p, "# mine\r\n\r\n   2026-12-21T06:31:00Z   60000    a   \r\n" + good.trimmed().toUtf8() + "\r\n");
         },
         {"「A」 14:31", "「A」 14:40"},
         {}},
        {"from a newer version",
         [&](const QString& p) { writeAll(p, ("quorvane-reminders 2\n" + good + "snooze A 300000\n").toUtf8()); },
         {"「A」 14:40"},
         {"較新版本", "第 3 行：snooze A 300000"}},
        {"for a note that no longer exists",
         [&](const QString& p) { writeAll(p, (good + line(kNow + 60000, 60000, "Gone")).toUtf8()); },
         {"「A」 14:40"},
         {"筆記已不存在", "「Gone」 14:31"}},
        {"a folder", [](const QString& p) { QDir().mkpath(p); }, {}, {"無法讀取時間提示檔", "這不是一般檔案"}, false},
        {"a link that leads nowhere but to itself",
         [](const QString& p) { ASSERT_EQ(::symlink(QFile::encodeName(p).constData(), QFile::encodeName(p).constData()), 0); },
         {},
         {"無法讀取時間提示檔"},
         false},
        // Never written over: what it holds is not lost.
        {"too big", [&](const QString& p) { writeAll(p, oversized); }, {}, {"無法讀取時間提示檔", "檔案太大", "不會被覆寫"}, false},
    };
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        prompts.log.clear();
        c.make(keptFile());
        const QByteArray before = readAll(keptFile());
        startAB();
        EXPECT_EQ(listing(), c.restored);
        EXPECT_TRUE(prompts.texts("message").isEmpty()) << "not before the window is up";
        QTest::qWait(50);  // the main loop runs: the notice comes
        const QStringList notices = prompts.texts("message");
        if (c.noticeHas.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << notices.join('|').toStdString();
        } else {
            ASSERT_EQ(notices.size(), 1) << "said once";
            for (const QString& part : c.noticeHas) EXPECT_TRUE(notices[0].contains(part)) << notices[0].toStdString();
        }
        EXPECT_TRUE(prompts.texts("error").isEmpty());
        // Nothing written at start.
        EXPECT_EQ(keptBytes(), before);

        // The next change writes what is pending, and only that.
        now += 1000;
        remindInSeconds(1, 30);
        if (c.rewritable) {
            std::vector<std::string> names;
            for (const qv::StoredReminder& e : keptEntries()) names.push_back(e.note);
            std::vector<std::string> expected;
            for (const QString& r : c.restored) expected.push_back(r.section("」", 0, 0).mid(1).toStdString());
            expected.push_back("B");
            std::sort(names.begin(), names.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected);
            EXPECT_TRUE(prompts.texts("error").isEmpty());
        } else {
            // Said once, with the file and the reason; the reminder still runs.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.texts("error").isEmpty(); }, 2000));
            ASSERT_EQ(prompts.texts("error").size(), 1);
            EXPECT_TRUE(prompts.texts("error")[0].contains(keptFile()));
            remindInSeconds(0, 40);
            QTest::qWait(50);
            EXPECT_EQ(prompts.texts("error").size(), 1);
            EXPECT_EQ(listing().size(), 2);
            EXPECT_EQ(keptBytes(), before) << "what was there stays";
        }
        now = kNow;
        TearDown();
    }
    ::unsetenv("TZ");
    ::tzset();
}

// ---- a start after the program was away ----------------------------------------------

TEST_F(Kept, RemindersMadeAreKeptAndComeBackWithTheTimeLeft) {
    startAB();
    remindInSeconds(0, 20);
    remindInSeconds(0, 30);  // two on one note
    remindInSeconds(1, 10);
    const auto kept = keptEntries();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], (qv::StoredReminder{"A", kNow + 20000, 20000}));
    EXPECT_EQ(kept[1], (qv::StoredReminder{"A", kNow + 30000, 30000}));
    EXPECT_EQ(kept[2], (qv::StoredReminder{"B", kNow + 10000, 10000}));

    now += 2000;  // away for two seconds
    restart();
    ASSERT_EQ(form->reminders()->listing().size(), 3);
    QList<qint64> left;
    for (PageInfo* e : form->NoteList)
        for (ReminderTimer* t : e->Sheet->findChildren<ReminderTimer*>()) left << t->remainingMs();
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 3);
    EXPECT_GT(left[0], 7000);
    EXPECT_LE(left[0], 8000);
    EXPECT_GT(left[2], 27000);
    EXPECT_LE(left[2], 28000);
    // The newest of A is the one A names, as before.
    ASSERT_NE(note(0)->Reminder, nullptr);
    EXPECT_GT(note(0)->Reminder->remainingMs(), 27000);
    // Counting on the boot-time clock, as reminders made from the menu.
    const QByteArray info = readAll(QString("/proc/self/fdinfo/%1").arg(note(0)->Reminder->descriptor()));
    EXPECT_TRUE(info.contains("clockid: 7")) << info.toStdString();
    // The file is as it was.
    EXPECT_EQ(keptEntries(), kept);
}

TEST_F(Kept, MissedOnesFireRightAfterStartOnceEachOneAfterAnotherSayingWhenTheyWereDue) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    writeAll(keptFile(), (line(kNow - 5000, 8000, "B") + line(kNow - 3600000, 60000, "A") +
                          line(kNow + 3600000, 3600000, "A"))
                             .toUtf8());
    startAB();
    EXPECT_TRUE(fires.isEmpty()) << "not before the program runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires.size() == 2; }, 8000));
    EXPECT_EQ(fires[0].wasDue, "13:30");  // the earliest first
    EXPECT_EQ(fires[1].name, "B");
    EXPECT_EQ(fires[1].wasDue, "14:29");
    EXPECT_EQ(DesktopNotifier::body(fires[1].name, fires[1].wasDue), "「B」的提醒時間到了（原定 14:29）");
    EXPECT_EQ(form->Pages->currentIndex(), 1);  // B in front
    EXPECT_EQ(form->geometry(), centredRect());
    QTest::qWait(1500);
    EXPECT_EQ(fires.size(), 2) << "each once";
    EXPECT_EQ(listing(), QStringList{"「A」 15:30"});
    const auto kept = keptEntries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].dueWallMs, kNow + 3600000);
    // And once only: not again at the next start.
    restart();
    QTest::qWait(1500);
    EXPECT_TRUE(fires.isEmpty());
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Kept, MissedOnesOfAWebNoteWhoseViewCannotBeMadeSayItOnceAndTheNextStillFires) {
    wallClock = [this] { return now; };
    webViews.failFor << path("W.html");
    writeAll(keptFile(), (line(kNow - 5000, 60000, "W") + line(kNow - 4000, 60000, "W") + line(kNow - 3000, 60000, "A"))
                             .toUtf8());
    startNotes({{"A", true}, {"W", false}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired.size() == 3; }, 8000)) << fired.join('|').toStdString();
    EXPECT_EQ(fired, (QStringList{"W", "W", "A"}));
    EXPECT_EQ(form->Pages->currentIndex(), 0);  // the last one's note, A, in front
    QTest::qWait(1500);
    EXPECT_EQ(fired.size(), 3) << "each once";
    ASSERT_EQ(prompts.count("error"), 1) << prompts.texts("error").join('|').toStdString();
    EXPECT_TRUE(prompts.texts("error")[0].contains(path("W.html")));
    EXPECT_TRUE(listing().isEmpty());
    EXPECT_TRUE(keptEntries().empty());
}

TEST_F(Kept, AHandEditMadeWhileRunningIsKeptWhenTheFileIsWrittenAndWhatCannotBeReadIsSaid) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    startAB();
    remindInSeconds(0, 600);
    // Another program adds to the file while we run, once ours is in it.
    form->reminders()->waitForWrites();
    {
        QFile f(keptFile());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write((line(kNow + 1200000, 1800000, "B") + "not a reminder\n# mine\n" + line(kNow + 60000, 60000, "Gone"))
                    .toUtf8());
    }
    remindInSeconds(1, 900);  // the file is written again
    const auto kept = keptEntries();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], (qv::StoredReminder{"A", kNow + 600000, 600000}));
    EXPECT_EQ(kept[1], (qv::StoredReminder{"B", kNow + 900000, 900000}));
    EXPECT_EQ(kept[2], (qv::StoredReminder{"B", kNow + 1200000, 1800000}));  // taken in as it was written
    const QByteArray bytes = keptBytes();
    EXPECT_TRUE(bytes.contains("\n# mine\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("not a reminder")) << bytes.toStdString();
    // The one taken in counts as ours: listed, and it fires.
    EXPECT_EQ(listing(), (QStringList{"「A」 14:40", "「B」 14:45", "「B」 14:50"}));
    // Said once: the line not read and the reminder whose note is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.texts("message").isEmpty(); }, 2000));
    QTest::qWait(50);
    ASSERT_EQ(prompts.texts("message").size(), 1);
    EXPECT_TRUE(prompts.texts("message")[0].contains("not a reminder")) << prompts.texts("message")[0].toStdString();
    EXPECT_TRUE(prompts.texts("message")[0].contains("「Gone」"));
    // Written again, nothing is said twice and nothing lost.
    remindInSeconds(0, 1000);
    QTest::qWait(50);
    EXPECT_EQ(prompts.texts("message").size(), 1);
    EXPECT_EQ(keptEntries().size(), 4u);
    EXPECT_TRUE(keptBytes().contains("\n# mine\n"));
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Kept, AKeptReminderDueFurtherAheadThanItsIntervalIsListedAndFiresAnIntervalAfterStart) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    now = kNow + 58000;  // 14:30:58
    // Due at 15:30, set for 3 s (the wall clock was set back, or a hand edit).
    writeAll(keptFile(), line(kNow + 3600000, 3000, "B").toUtf8());
    startAB();
    EXPECT_EQ(listing(), QStringList{"「B」 14:31"});
    EXPECT_TRUE(fired.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired.size() == 1; }, 6000));
    EXPECT_EQ(fired, QStringList{"B"});
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Kept, AListLongerThanTheSubmenuIsAFormThatScrollsNearestFirstAndCancels) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    QString file;
    for (int i = 40; i >= 1; --i) file += line(kNow + i * 60000, quint32(i * 60000), i % 2 ? "A" : "B");
    writeAll(keptFile(), file.toUtf8());
    startAB();
    ASSERT_EQ(listing().size(), 40);
    // The submenu: the nearest few, then one entry for all of them.
    const QList<QAction*> actions = cancelMenu()->actions();
    ASSERT_EQ(actions.size(), ReminderStore::kShownEntries + 2);
    EXPECT_EQ(actions[0]->text(), "「A」 14:31");
    EXPECT_TRUE(actions[ReminderStore::kShownEntries]->isSeparator());
    QAction* all = actions.last();
    EXPECT_EQ(all->text(), "全部 40 個時間提示…");
    const QStringList tip = form->reminders()->toolTip().split('\n');
    EXPECT_EQ(tip.size(), 1 + ReminderStore::kShownEntries + 1);
    EXPECT_EQ(tip.last(), "……另有 25 個時間提示");

    bool checked = false;
    QTimer::singleShot(100, form.get(), [&] {
        auto* dialog = qobject_cast<ReminderListDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QListWidget* list = dialog->List;
        EXPECT_EQ(list->count(), 40);
        EXPECT_EQ(list->item(0)->text(), "「A」 14:31");  // the nearest first
        EXPECT_EQ(list->item(39)->text(), "「B」 15:10");
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "it scrolls";
        EXPECT_FALSE(dialog->CancelButton->isEnabled());
        // The first and, with Ctrl, the third; then the button.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(2)).center());
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
        EXPECT_EQ(list->count(), 38);
        EXPECT_EQ(list->item(0)->text(), "「B」 14:32");
        // The last one, found by scrolling to it with the keyboard, and Enter.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(list->count(), 37);
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
        checked = true;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) static_cast<QDialog*>(m)->reject();
    });
    watchdog.start(10000);
    all->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 12000)) << "the form did not come up";
    QTest::qWait(50);
    EXPECT_EQ(listing().size(), 37);
    EXPECT_EQ(keptEntries().size(), 37u);
    EXPECT_FALSE(listing().contains("「A」 14:31"));
    EXPECT_FALSE(listing().contains("「B」 15:10"));
    ::unsetenv("TZ");
    ::tzset();
}

// ---- cancelled, fired, deleted ---------------------------------------------------------

TEST_F(Kept, TheSubmenuListsThePendingOnesNearestFirstAndEachEntryCancelsOne) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    startAB();
    QMenu* menu = cancelMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    remindInSeconds(0, 120);
    remindInSeconds(1, 60);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"「B」 14:31", "「A」 14:32"}));
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    EXPECT_EQ(form->reminders()->toolTip(), "Quorvane\n「B」 14:31\n「A」 14:32");

    QPointer<ReminderTimer> bTimer = note(1)->Reminder;
    menu->actions()[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().size() == 1; }, 2000));
    flushDeletes();
    EXPECT_TRUE(bTimer.isNull()) << "cancelled: it does not fire";
    EXPECT_EQ(note(1)->Reminder, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "「A」 14:32");
    ASSERT_EQ(keptEntries().size(), 1u);
    EXPECT_EQ(keptEntries()[0].note, "A");

    menu->actions()[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().isEmpty(); }, 2000));
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    EXPECT_EQ(form->reminders()->toolTip(), "Quorvane");
    EXPECT_TRUE(keptEntries().empty());
    restart();
    EXPECT_TRUE(listing().isEmpty());
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(Kept, AFiredReminderIsNoLongerKept) {
    startAB();
    remindInSeconds(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires.size() == 1; }, 5000));
    EXPECT_EQ(fires[0].name, "B");
    EXPECT_TRUE(fires[0].wasDue.isEmpty());
    EXPECT_TRUE(keptEntries().empty());
    EXPECT_TRUE(listing().isEmpty());
}

// A copy killed while it wrote the reminders file left its temporary beside it: the
// next copy that holds the lock removes it, and keeps what is not ours.
TEST_F(Kept, ATemporaryOfTheRemindersFileLeftByAKillGoesAtTheNextStart) {
    const QString ours = path(".quorvane.reminders.quorvane-Ab12Cd.tmp");
    const QString user = path(".quorvane.reminders.backup");
    writeAll(ours, "quorvane-reminders 1\n");
    writeAll(user, "mine");
    removeLeftovers = true;
    startAB();
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_EQ(readAll(user), "mine");
}

TEST_F(Kept, TheRemindersOfADeletedNoteGoWithItAlsoFromTheFile) {
    startAB();
    remindInSeconds(0, 60);
    remindInSeconds(1, 60);
    remindInSeconds(1, 90);
    form->Pages->setCurrentIndex(1);
    prompts.answerOk(true);
    form->Button4->click();
    ASSERT_EQ(form->NoteList.size(), 1);
    // The question named the two that go with it; nothing more is said after it.
    ASSERT_EQ(prompts.texts("ask").size(), 1);
    EXPECT_TRUE(prompts.texts("ask")[0].startsWith("您確定要刪除此筆note?")) << prompts.texts("ask")[0].toStdString();
    EXPECT_EQ(prompts.texts("ask")[0].count("「B」"), 2) << prompts.texts("ask")[0].toStdString();
    EXPECT_FALSE(prompts.texts("ask")[0].contains("「A」"));
    QTest::qWait(50);
    EXPECT_EQ(prompts.log.size(), 1u);
    const auto kept = keptEntries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].note, "A");
    EXPECT_EQ(listing().size(), 1);
    // Only A's comes back (missed by now); B's are gone for good.
    now += 120000;
    restart();
    QTest::qWait(1500);
    EXPECT_EQ(fires.size(), 1);  // A's, missed
    EXPECT_EQ(fires.value(0).name, "A");
}

// ---- the wall clock is set while the program runs ----------------------------------------

TEST_F(Kept, SettingTheWallClockMovesNoReminder) {
    writeAll(keptFile(), line(kNow + 3000, 5000, "A").toUtf8());
    startAB();
    remindInSeconds(1, 2);
    const QStringList shown = listing();
    const auto kept = keptEntries();
    for (qint64 jump : {3 * 3600000LL, -3 * 3600000LL, 24 * 3600000LL}) {
        now = kNow + jump;
        // Nothing is due now that was not due before, and nothing later.
        EXPECT_GT(note(0)->Reminder->remainingMs(), 0);
        EXPECT_LE(note(0)->Reminder->remainingMs(), 3000);
        EXPECT_GT(note(1)->Reminder->remainingMs(), 0);
        EXPECT_LE(note(1)->Reminder->remainingMs(), 2000);
        EXPECT_EQ(keptEntries(), kept);
    }
    EXPECT_TRUE(fires.isEmpty());
    // Both fire on their own clock, B first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires.size() == 2; }, 8000));
    EXPECT_EQ(fires[0].name, "B");
    EXPECT_EQ(fires[1].name, "A");
    EXPECT_TRUE(fires[1].wasDue.isEmpty()) << "not missed: it was pending when the program started";
    EXPECT_FALSE(shown.isEmpty());
}

// ---- the registry ----------------------------------------------------------------------

TEST_F(Kept, TheRegistryIsNeverTouched) {
    writeAll(keptFile(), (line(kNow - 1000, 1000, "A") + line(kNow + 60000, 60000, "Gone") + "bad line\n").toUtf8());
    startAB();
    const QByteArray reg = readAll(registry());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(registry()).constData(), &before), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires.size() == 1; }, 5000));  // missed, fired
    remindInSeconds(0, 60);
    remindInSeconds(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires.size() == 2; }, 5000));
    cancelMenu()->actions()[0]->trigger();
    QTest::qWait(50);
    now += 3600000;
    restart();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(registry()).constData(), &after), 0);
    EXPECT_EQ(readAll(registry()), reg);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(QFileInfo::exists(keptFile()));
    EXPECT_NE(keptFile(), registry());
}

}  // namespace
