// The program's keys and clicks, watched from the application object.
#include "platform/Typing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace typing {

namespace {

QElapsedTimer& lastKey() {
    static QElapsedTimer t;
    return t;
}
QElapsedTimer& lastAnyKey() {
    static QElapsedTimer t;
    return t;
}
QElapsedTimer& lastInput() {
    static QElapsedTimer t;
    return t;
}
QPointer<QPlainTextEdit>& typedInto() {
    static QPointer<QPlainTextEdit> m;
    return m;
}

// The memo a key event is for: the memo itself or its viewport.
QPlainTextEdit* memoOf(QObject* receiver) {
    if (auto* m = qobject_cast<QPlainTextEdit*>(receiver)) return m;
    if (auto* w = qobject_cast<QWidget*>(receiver))
        if (auto* m = qobject_cast<QPlainTextEdit*>(w->parentWidget()))
            if (m->viewport() == w) return m;
    return nullptr;
}

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Seen once for each widget the key passes on its way up: each says the same.
            // The window object that hands it on to a widget first is not counted.
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w) break;
            lastInput().start();
            lastAnyKey().start();
            QPlainTextEdit* m = memoOf(QApplication::focusWidget());
            if (m && w->window() == m->window()) {
                typedInto() = m;
                lastKey().start();
            } else {
                typedInto() = nullptr;  // a key meant for something else: not typing into a note
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!qobject_cast<QWidget*>(watched)) break;
            lastInput().start();
            typedInto() = nullptr;
            break;
        default:
            break;
        }
        return false;
    }
};

// Looks again after ms until cond holds, then runs fn.
void poll(int ms, QObject* context, std::function<bool()> cond, std::function<void()> fn) {
    QPointer<QObject> guard(context);
    QTimer::singleShot(ms, qApp, [guard, context, cond = std::move(cond), fn = std::move(fn), ms]() mutable {
        if (!guard) return;
        if (cond())
            fn();
        else
            poll(ms, context, std::move(cond), std::move(fn));
    });
}

}  // namespace

void watch() {
    static bool watching = false;
    if (watching || !qApp) return;
    watching = true;
    qApp->installEventFilter(new Watcher(qApp));
}

QPlainTextEdit* memoBeingTyped() {
    QPlainTextEdit* m = typedInto();
    if (!m || !lastKey().isValid() || lastKey().elapsed() >= kPauseMs) return nullptr;
    if (QApplication::focusWidget() != m || !m->isVisible()) return nullptr;
    return m;
}

qint64 sinceLastKey() { return lastKey().isValid() ? lastKey().elapsed() : (qint64(1) << 40); }

qint64 sinceAnyKey() { return lastAnyKey().isValid() ? lastAnyKey().elapsed() : (qint64(1) << 40); }

void whenKeysRestFor(int quietMs, QObject* context, std::function<void()> fn) {
    if (sinceAnyKey() >= quietMs) {
        fn();
        return;
    }
    poll(50, context, [quietMs] { return sinceAnyKey() >= quietMs; }, std::move(fn));
}

qint64 sinceLastInput() { return lastInput().isValid() ? lastInput().elapsed() : (qint64(1) << 40); }

void afterPause(QObject* context, std::function<void()> fn) {
    if (!memoBeingTyped()) {
        fn();
        return;
    }
    poll(100, context, [] { return memoBeingTyped() == nullptr; }, std::move(fn));
}

void whenIdleFor(int quietMs, QObject* context, std::function<void()> fn) {
    if (sinceLastInput() >= quietMs) {
        fn();
        return;
    }
    poll(100, context, [quietMs] { return sinceLastInput() >= quietMs; }, std::move(fn));
}

}  // namespace typing
