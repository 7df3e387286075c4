// The one modal-window helper: transient parent, centring, counted loops, the close rules.
#include "platform/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace modal {

namespace {

int running = 0;
bool endingNow = false;

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> run;
};
std::vector<Deferred>& deferred() {
    static std::vector<Deferred> d;
    return d;
}
// What waits for the last modal loop to return (runWhenNoneUp).
std::vector<Deferred>& waiting() {
    static std::vector<Deferred> w;
    return w;
}
bool posted = false;

// Posted to the main loop; if a modal is up again by then, it waits for that one too.
void runDeferredSoon() {
    if (posted) return;
    posted = true;
    QTimer::singleShot(0, qApp, [] {
        posted = false;
        if (running > 0) return;  // the next Scope to end posts again
        std::vector<Deferred> now;
        now.swap(deferred());
        endingNow = false;
        for (Deferred& d : now)
            if (d.context) d.run();
        // Then what waited; each runs only while no loop is up (one of them may ask, and
        // the rest wait for that question in turn).
        while (running == 0 && !endingNow && !waiting().empty()) {
            Deferred d = std::move(waiting().front());
            waiting().erase(waiting().begin());
            if (d.context) d.run();
        }
        if (running == 0 && (!deferred().empty() || !waiting().empty())) runDeferredSoon();
    });
}

// Centres a dialog on the primary screen once Qt has placed it, at each showing.
class Centre : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) centre(*static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

Scope::Scope() { ++running; }

Scope::~Scope() {
    if (--running == 0 && (!deferred().empty() || !waiting().empty())) runDeferredSoon();
}

int depth() { return running; }

bool ending() { return endingNow; }

void runWhenNoneUp(QObject* context, std::function<void()> fn) {
    if (running == 0 && !endingNow) {
        fn();
        return;
    }
    waiting().push_back(Deferred{context, std::move(fn)});
}

void endAllThen(QObject* context, std::function<void()> then) {
    deferred().push_back(Deferred{context, std::move(then)});
    if (running == 0) {
        runDeferredSoon();
        return;
    }
    endingNow = true;
    // done() ends each loop; the dialogs' own close questions are not asked.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && d->isModal()) d->done(QDialog::Rejected);
    }
}

void centre(QWidget& window, const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void keepAbove(QWidget* window, QWidget* over) {
    QWidget* top = over ? over->window() : nullptr;
    if (!window || !top || top == window) return;
    window->winId();
    top->winId();
    if (window->windowHandle() && top->windowHandle()) window->windowHandle()->setTransientParent(top->windowHandle());
}

int exec(QDialog& dialog, QWidget* over, bool keepPlace) {
    keepAbove(&dialog, over);
    Centre centre;
    if (!keepPlace) dialog.installEventFilter(&centre);
    const QPointer<QWidget> back = over ? over->window() : nullptr;
    Scope scope;
    const int result = dialog.exec();
    dialog.removeEventFilter(&centre);
    // The keyboard goes back to the window that asked: the window manager gives a
    // tool window like the strip no focus by itself.
    if (back && back != &dialog && back->isVisible()) back->activateWindow();
    return result;
}

}  // namespace modal

bool ModalPrompts::askOkCancel(QWidget* parent, const QString& text, const QString& caption) {
    if (modal::ending()) return false;
    modal::Scope scope;
    return inner_->askOkCancel(parent, text, caption);
}

void ModalPrompts::showMessage(QWidget* parent, const QString& text) {
    if (modal::ending()) return;
    modal::Scope scope;
    inner_->showMessage(parent, text);
}

void ModalPrompts::showError(QWidget* parent, const QString& text) {
    if (modal::ending()) return;
    modal::Scope scope;
    inner_->showError(parent, text);
}

QString ModalPrompts::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& defaultText) {
    if (modal::ending()) return defaultText;
    modal::Scope scope;
    return inner_->inputBox(parent, caption, prompt, defaultText);
}

FileChoice ModalPrompts::saveFile(QWidget* parent, const QStringList& filters, FileDialogState& state) {
    if (modal::ending()) return FileChoice{false, {}, state.filterIndex};
    modal::Scope scope;
    return inner_->saveFile(parent, filters, state);
}

FileChoice ModalPrompts::openFile(QWidget* parent, const QStringList& filters, FileDialogState& state) {
    if (modal::ending()) return FileChoice{false, {}, state.filterIndex};
    modal::Scope scope;
    return inner_->openFile(parent, filters, state);
}
