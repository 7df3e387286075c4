// Putting a reminder off: 「10 分鐘後再提醒」 on its notification (a notification service of
// our own on a private session bus), and 「再提醒一次」 in the window's and the tray's menu,
// also where the service shows no actions. A snoozed reminder is kept as any other.
#include "app/Notify.h"
#include "app/Unit1.h"
#include "core/reminder_file.h"
#include "platform/ReminderTimer.h"
#include "reminders/ReminderStore.h"
#include "support/Fixture.h"
#include "support/Needs.h"
#include "support/SessionBus.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// 2026-12-21T06:30:00Z
constexpr qint64 kNow = 1797834600000;

class Snooze : public NotesFixture {
protected:
    void SetUp() override {
        if (!bus.up()) SKIP_FOR_WANT_OF("dbus-daemon (dbus)");
        wallClock = [this] { return now; };
        writeAll(path("a.txt"), "milk");
        writeAll(path("b.txt"), "call back");
        writeAll(registry(), QString("[購物清單]\nComponent=1\nFileName=%1\n[工作]\nComponent=1\nFileName=%2\n")
                                 .arg(path("a.txt"), path("b.txt"))
                                 .toUtf8());
    }
    void startWired() {
        start();
        fired.clear();
        QObject::connect(form.get(), &TForm1::reminderFired, [this](const QString& name) { fired << name; });
        notifyReminders(form.get(), bus.connect("client"));
    }
    void restart() {
        TearDown();
        startWired();
    }
    // A reminder on note i that fires now, for real; its notification posted.
    void fireOn(int i) {
        const int posted = service.posted.size();
        const int before = fired.size();
        form->Pages->setCurrentIndex(i);
        form->ReminderInterval = 1;
        form->startReminderOnSelectedNote();
        ASSERT_TRUE(spinUntil([&] { return fired.size() > before && service.posted.size() > posted; }));
    }
    std::vector<qv::StoredReminder> kept() {
        if (form) form->reminders()->waitForWrites();  // written on a thread of its own
        return qv::parseReminderFile(readAll(ReminderStore::pathBeside(registry())).toStdString()).entries;
    }
    QMenu* snoozeMenu() const { return form->PopupMenu->findChild<QMenu*>("SnoozeMenu"); }
    QStringList captions(QMenu* menu) const {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text();
        return out;
    }

    qint64 now = kNow;
    PrivateBus bus;
    FakeNotifications service;
    QStringList fired;
};

TEST_F(Snooze, TheNotificationsActionKeepsOneReminderTenMinutesOnThatLastsARestartAndFiresOnce) {
    ASSERT_TRUE(service.serve(bus.connect("service")));
    startWired();
    fireOn(0);
    const FakeNotifications::Posted p = service.posted.last();
    EXPECT_EQ(p.actions, (QStringList{"default", "開啟", "snooze", "10 分鐘後再提醒"}));
    ASSERT_TRUE(kept().empty());

    now += 5000;  // the user read it first
    service.invoke(p.id, "snooze");
    ASSERT_TRUE(spinUntil([&] { return kept().size() == 1; })) << kept().size();
    EXPECT_EQ(kept()[0].note, "購物清單");
    EXPECT_EQ(kept()[0].dueWallMs, now + 600000);
    EXPECT_EQ(kept()[0].intervalMs, 600000u);
    ASSERT_EQ(form->reminders()->listing().size(), 1);
    EXPECT_TRUE(form->reminders()->listing()[0].startsWith("「購物清單」"));
    EXPECT_TRUE(form->reminders()->toolTip().contains("「購物清單」"));
    EXPECT_EQ(captions(form->reminders()->cancelMenu()).size(), 1);
    // Put off: the menu offers it no more.
    EXPECT_FALSE(snoozeMenu()->menuAction()->isVisible());

    // Killed or closed and started again: still kept, listed, and it fires once when due.
    now += 600000 - 50;
    restart();
    ASSERT_EQ(form->reminders()->listing().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return fired.size() == 1; }, 3000)) << "it never fired";
    EXPECT_EQ(fired, QStringList{"購物清單"});
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(fired.size(), 1);
    EXPECT_TRUE(kept().empty());
    EXPECT_TRUE(form->reminders()->listing().isEmpty());
}

TEST_F(Snooze, WhereTheServiceShowsNoActionsTheMenuPutsOffTheReminderFiredLast) {
    service.capabilities = QStringList{"body"};
    ASSERT_TRUE(service.serve(bus.connect("service")));
    startWired();
    ASSERT_TRUE(snoozeMenu());
    EXPECT_FALSE(snoozeMenu()->menuAction()->isVisible()) << "nothing to put off yet";
    // The window's menu is the tray's: one menu.
    fireOn(0);
    EXPECT_EQ(service.posted.last().actions, (QStringList{"default", "開啟"}));
    EXPECT_TRUE(snoozeMenu()->menuAction()->isVisible());
    EXPECT_EQ(snoozeMenu()->title(), "再提醒一次");
    EXPECT_EQ(captions(snoozeMenu()), (QStringList{"5 分鐘", "10 分鐘", "30 分鐘", "1 小時"}));
    // Another fires: the menu is for the last one fired, 工作.
    fireOn(1);
    EXPECT_EQ(fired, (QStringList{"購物清單", "工作"}));

    snoozeMenu()->actions()[0]->trigger();  // 5 分鐘
    ASSERT_TRUE(spinUntil([&] { return kept().size() == 1; })) << kept().size();
    EXPECT_EQ(kept()[0].note, "工作");
    EXPECT_EQ(kept()[0].dueWallMs, now + 300000);
    EXPECT_FALSE(snoozeMenu()->menuAction()->isVisible());
    ReminderTimer* timer = form->NoteList[1]->Reminder;
    ASSERT_TRUE(timer);
    EXPECT_GT(timer->remainingMs(), 290000);
    EXPECT_LE(timer->remainingMs(), 300000);
    // 「取消時間提示」 takes it back as any other.
    form->reminders()->cancelMenu()->actions()[0]->trigger();
    ASSERT_TRUE(spinUntil([&] { return kept().empty(); }));
    EXPECT_TRUE(form->reminders()->listing().isEmpty());
}

TEST_F(Snooze, AReminderWhoseNoteWasDeletedIsNotOfferedAgain) {
    ASSERT_TRUE(service.serve(bus.connect("service")));
    startWired();
    fireOn(0);
    ASSERT_TRUE(snoozeMenu()->menuAction()->isVisible());
    form->Pages->setCurrentIndex(0);
    prompts.answerOk(true);
    form->Button4->click();  // 刪除 購物清單
    ASSERT_EQ(form->NoteList.size(), 1);
    EXPECT_FALSE(snoozeMenu()->menuAction()->isVisible());
    // Its notification's action finds no note: said, nothing kept.
    service.invoke(service.posted.last().id, "snooze");
    ASSERT_TRUE(spinUntil([&] { return prompts.count("error") == 1; }));
    EXPECT_TRUE(prompts.texts("error")[0].contains("購物清單"));
    EXPECT_TRUE(kept().empty());
}

}  // namespace
