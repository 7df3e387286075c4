// The tray icon under a real tray host: its tooltip lists the pending reminders, the
// nearest first, as the menu's 「取消時間提示」 does, and follows every change.
#include "app/Unit1.h"
#include "reminders/ReminderStore.h"
#include "support/Fixture.h"
#include "support/X11Display.h"

#include <QAction>
#include <QMenu>
#include <QDateTime>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts the form with a tray icon over two text notes, sets a reminder on each, and checks the
// tooltip and the cancel submenu against each other. The one test calls startWithTray first, since
// the form it drives is built there. Reminders then go in through menu actions and come out
// through the submenu's own entries, and both views are read after each change.
class TrayReminders : public NotesFixture {
protected:
    void SetUp() override { REQUIRE_X11(); }
    void startWithTray() {
        writeAll(path("a.txt"), "a");
        writeAll(path("b.txt"), "b");
        // The order of the sections matters: the test takes tab 0 as 工作 and tab 1 as 購物清單.
        writeAll(registry(), QString("[工作]\nComponent=1\nFileName=%1\n[購物清單]\nComponent=1\nFileName=%2\n")
                                 .arg(path("a.txt"), path("b.txt"))
                                 .toUtf8());
        TForm1::Options o;
        o.registryPath = registry();
        o.prompts = &prompts;
        o.quitOnClose = false;
        o.autosaveDelayMs = -1;
        form = std::make_unique<TForm1>(o);
        form->FormCreate();
        form->show();
        form->startTrayIcon();
    }
    QStringList menuTexts() const {
        QStringList out;
        for (QAction* a : form->reminders()->cancelMenu()->actions()) out << a->text();
        return out;
    }
};

TEST_F(TrayReminders, TheTooltipAndTheSubmenuListThePendingRemindersNearestFirst) {
    startWithTray();
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    ASSERT_NE(form->TrayIcon, nullptr);
    EXPECT_EQ(form->TrayIcon->contextMenu(), form->PopupMenu);
    EXPECT_EQ(form->TrayIcon->toolTip(), "Quorvane");
    EXPECT_FALSE(form->reminders()->cancelMenu()->menuAction()->isEnabled());

    // The later reminder is set first, so a list in order of creation would fail: 60 minutes goes
    // in before 15, yet 15 must come out on top.
    form->Pages->setCurrentIndex(0);
    form->N5->trigger();  // 一小時 on 工作
    form->Pages->setCurrentIndex(1);
    form->N8->trigger();  // 十五分鐘 on 購物清單

    const QStringList lines = form->TrayIcon->toolTip().split('\n');
    // Stops the test here on a wrong count, as the indexes below need the title and two reminders.
    ASSERT_EQ(lines.size(), 3) << form->TrayIcon->toolTip().toStdString();
    EXPECT_EQ(lines[0], "Quorvane");
    // A reminder due on another day (set late in the evening) names its day before the time.
    const auto day = [](int secs) {
        // At 23:30 the 15-minute reminder falls at 23:45 and gets no prefix, while the one-hour
        // one falls at 00:30 and must name tomorrow's date.
        const QDate due = QDateTime::currentDateTime().addSecs(secs).date();
        return due == QDate::currentDate() ? QString() : QStringLiteral("%1月%2日 ").arg(due.month()).arg(due.day());
    };
    const QRegularExpression shopping("^「購物清單」 " + day(15 * 60) + "\\d\\d:\\d\\d$"),
        work("^「工作」 " + day(3600) + "\\d\\d:\\d\\d$");
    EXPECT_TRUE(shopping.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(work.match(lines[2]).hasMatch()) << lines[2].toStdString();
    // Without its title line the tooltip must equal the submenu, text for text and in the same
    // order.
    EXPECT_EQ(menuTexts(), lines.mid(1));
    EXPECT_TRUE(form->reminders()->cancelMenu()->menuAction()->isEnabled());

    // Cancelled from the submenu: gone from both.
    form->reminders()->cancelMenu()->actions()[0]->trigger();
    // Entry 0 was 購物清單, the nearest, so the title and 工作 remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TrayIcon->toolTip().split('\n').size() == 2; }, 2000));
    EXPECT_TRUE(work.match(form->TrayIcon->toolTip().split('\n')[1]).hasMatch());
    EXPECT_EQ(menuTexts().size(), 1);
    form->reminders()->cancelMenu()->actions()[0]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TrayIcon->toolTip() == "Quorvane"; }, 2000));
    EXPECT_FALSE(form->reminders()->cancelMenu()->menuAction()->isEnabled());
}

}  // namespace
