// The program's modal windows on a real X server with a window manager: a reminder that
// opens the strip over the middle of the screen while the new-note dialog is up leaves
// the dialog, and the question it asks, above the strip and usable by mouse.
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "notes/Unit3.h"
#include "platform/ReminderTimer.h"
#include "support/X11Display.h"
#include "x11/XTools.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString xid(const QWidget* w) { return QString::number(w->window()->winId()); }

// Bottom to top, as the window manager stacks its clients.
QStringList stacking() {
    const QString out = xt::tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    QStringList ids;
    const QRegularExpression re("0x[0-9a-fA-F]+");
    for (auto it = re.globalMatch(out); it.hasNext();) ids << QString::number(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// The client window the manager knows for a widget's window (its own id under openbox).
bool above(const QWidget* upper, const QWidget* lower) {
    const QStringList s = stacking();
    const int u = s.indexOf(xid(upper)), l = s.indexOf(xid(lower));
    return u >= 0 && l >= 0 && u > l;
}

void clickAt(const QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    xt::xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(100);
    xt::xdo({"click", "1"});
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_X11();
        QFile f(dir.path() + "/a.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a\n");
        f.close();
        QFile r(dir.path() + "/quorvane.ini");
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(QString("[A]\nFileName=%1/a.txt\n").arg(dir.path()).toUtf8());
        r.close();
        TForm1::Options o;
        o.registryPath = dir.path() + "/quorvane.ini";
        o.prompts = &prompts;
        o.trayIcon = false;
        o.quitOnClose = false;
        o.autosaveDelayMs = -1;
        form = std::make_unique<TForm1>(o);
        form->setObjectName("Form1");
        form->FormCreate();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->showStrip();
    }

    QTemporaryDir dir;
    QtPrompts prompts;
    std::unique_ptr<TForm1> form;
};

TEST_F(Dialogs, AReminderDuringTheNewNoteDialogLeavesItAboveTheStripAndItsButtonsWorkByMouse) {
    form->ReminderInterval = 3600000;
    form->startReminderOnSelectedNote();
    ReminderTimer* timer = form->NoteList[0]->Reminder;
    ASSERT_NE(timer, nullptr);
    bool fired = false;
    QObject::connect(form.get(), &TForm1::reminderFired, [&] { fired = true; });

    // The steps the user takes inside the dialog's loop, one after another.
    int step = 0;
    bool formAbove = false, questionAbove = false, questionAnswered = false;
    QTimer steps;
    steps.setInterval(200);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        TForm3* f3 = form->form3();
        switch (step) {
        case 0:  // the dialog is up: the reminder runs out
            if (!f3->isVisible()) return;
            timer->start(1);
            ++step;
            return;
        case 1:  // the strip is open in the middle of the screen, over the dialog's place
            if (!fired) return;
            QTest::qWait(500);
            formAbove = above(f3, form.get());
            clickAt(f3->Button2);  // "取消"
            ++step;
            return;
        case 2: {  // its question: "您尚未選擇路徑(網址)，您確定要關閉?"
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            QTest::qWait(500);
            questionAbove = above(box, form.get());
            clickAt(box->button(QMessageBox::Ok));
            questionAnswered = true;
            ++step;
            return;
        }
        default:
            return;
        }
    });
    steps.start();
    // Whatever happens, the dialog does not stay: after a while the test closes it.
    QTimer::singleShot(20000, form.get(), [&] {
        if (QWidget* m = QApplication::activeModalWidget()) qobject_cast<QDialog*>(m)->done(0);
        if (form->form3()->isVisible()) form->form3()->done(0);
    });
    clickAt(form->Button3);  // "新增"
    ASSERT_TRUE(QTest::qWaitFor([&] { return step >= 1; }, 10000)) << "the dialog did not come up";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->form3()->isVisible(); }, 25000));
    steps.stop();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(formAbove) << "the strip covers the dialog";
    EXPECT_TRUE(questionAnswered);
    EXPECT_TRUE(questionAbove) << "the strip covers the question";
    EXPECT_EQ(step, 3) << "取消 did not reach the dialog";
}

}  // namespace
