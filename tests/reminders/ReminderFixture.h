#pragma once
// Notes in a real temporary folder, the real windows, web views that are plain widgets
// (they count what is made and can be told to fail), and helpers that start reminders
// and let them fire for real.
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "platform/UserError.h"
#include "notes/TextNoteFile.h"
#include "platform/WebView.h"
#include "platform/ReminderTimer.h"
#include "reminders/Unit2.h"
#include "support/Fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (int i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}

class FakeWebViews : public WebViewFactory {
public:
    QStringList made;       // addresses of the views made, in order
    QStringList refused;    // addresses that were asked for and failed
    QSet<QString> failFor;  // these addresses cannot be shown

    QWidget* create(QWidget* sheet, const QString& address) override {
        if (failFor.contains(address)) {
            refused << address;
            throw UserError(QStringLiteral("無法建立網頁檢視「%1」").arg(address));
        }
        made << address;
        auto* w = new QWidget(sheet);
        w->setObjectName(QStringLiteral("FakeWebView"));
        w->setProperty("address", address);
        return w;
    }
};

struct NoteSpec {
    const char* name;
    bool isText;
};

class ReminderFixture : public NotesFixture {
protected:
    FakeWebViews webViews;
    QStringList fired;  // the names reminderFired told, in order

    // Writes one file per note (text notes "<name>.txt", web notes "<name>.html") and
    // the registry, then builds the windows as the program does. realBrowser: the
    // browser module instead of the plain widgets.
    void startNotes(const std::vector<NoteSpec>& notes, bool realBrowser = false) {
        QString reg;
        for (const NoteSpec& n : notes) {
            const QString file = fileOf(n);
            writeAll(file, n.isText ? QByteArray("text of ") + n.name + "\n"
                                    : QByteArray("<html><body><p>") + n.name + "</p></body></html>\n");
            reg += QString("[%1]\nComponent=%2\nFileName=%3\n").arg(n.name).arg(n.isText ? 1 : 0).arg(file);
        }
        writeAll(registry(), reg.toUtf8());
        start(-1, realBrowser ? nullptr : &webViews);
        form->show();
        QObject::connect(form.get(), &TForm1::reminderFired, [this](const QString& name) { fired << name; });
    }

    QString fileOf(const NoteSpec& n) const { return path(QString(n.name) + (n.isText ? ".txt" : ".html")); }
    PageInfo* note(int i) const { return form->NoteList.at(i); }

    // Opens the strip and shows every tab once, so that every web note has its view;
    // then selects `select` and forgets what was made so far.
    void openEveryView(int select) {
        form->Expand();
        for (int i = 0; i < form->Pages->count(); ++i) form->Pages->setCurrentIndex(i);
        form->Pages->setCurrentIndex(select);
        webViews.made.clear();
    }

    // A reminder started from the menu on note i, counting an hour: it fires when the
    // test says so.
    ReminderTimer* remind(int i, qint32 interval = 3600000) {
        form->Pages->setCurrentIndex(i);
        form->ReminderInterval = interval;
        form->startReminderOnSelectedNote();
        return note(i)->Reminder;
    }

    // Lets the timer run out now, for real, and waits until its handling is over.
    bool fireNow(ReminderTimer* timer) {
        const int before = fired.size();
        timer->start(1);
        return QTest::qWaitFor([&] { return fired.size() > before; }, 5000);
    }

    // The released timers are gone once the deferred deletions have run.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void typeInto(PageInfo* e, const QString& text) {
        QTextCursor c = memoOf(e)->textCursor();
        c.movePosition(QTextCursor::End);
        memoOf(e)->setTextCursor(c);
        memoOf(e)->insertPlainText(text);
    }

    // A mouse move over the bare surface of the window, in window coordinates.
    void moveOver(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(form->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(form.get(), &move);
    }

    QRect cornerRect() const {
        const QRect s = form->primaryScreenRect();
        return QRect(s.x() + s.width() - 100, s.y() + 25, 100, 50);
    }
    QRect centredRect() const {
        const QRect s = form->primaryScreenRect();
        return QRect(s.x() + (s.width() - 275) / 2, s.y() + (s.height() - 435) / 2, 275, 435);
    }

    // In the dialog: types the three fields and presses "確定".
    void enterAndConfirm(const QString& h, const QString& m, const QString& s) {
        form2->Edit1->setText(h);
        form2->Edit2->setText(m);
        form2->Edit3->setText(s);
        form2->Button1->click();
    }

    // Runs `inDialog` inside the custom dialog's own loop, as the user acts there. A
    // dialog that the test leaves open is closed after a while, and that is a failure.
    void chooseCustom(const std::function<void()>& inDialog) {
        QTimer::singleShot(0, form2.get(), inDialog);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool leftOpen = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            leftOpen = true;
            form2->reject();
        });
        watchdog.start(10000);
        form->N2Click();
        EXPECT_FALSE(leftOpen) << "the dialog was left open";
    }
};
