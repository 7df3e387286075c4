// The one modal-window helper: transient parent, centring, counted loops, the close rules.
#include "platform/Modal.h"

#include "platform/Typing.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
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
// Set on a window while it is up without the keyboard (it came up during typing).
constexpr char kQuietProperty[] = "quorvaneQuiet";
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
        if (d && d->isVisible() && (d->isModal() || d->property(kQuietProperty).toBool())) d->done(QDialog::Rejected);
    }
}

void centre(QWidget& window, const QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

namespace {

// Sets the transient parent as the window is made, before it is mapped, then goes.
class AboveOnShow : public QObject {
public:
    static constexpr const char* kName = "quorvane_above_on_show";
    AboveOnShow(QWidget* window, QWidget* top) : QObject(window), top_(top) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(watched);
            if (top_ && w->windowHandle() && top_->windowHandle())
                w->windowHandle()->setTransientParent(top_->windowHandle());
            w->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> top_;
};

}  // namespace

void keepAbove(QWidget* window, QWidget* over) {
    QWidget* top = over ? over->window() : nullptr;
    if (!window || !top || top == window) return;
    if (window->windowHandle() && top->windowHandle()) {
        window->windowHandle()->setTransientParent(top->windowHandle());
        return;
    }
    // Not made yet. Its X window is not asked for here: winId() on a window that has a
    // parent widget makes every control of that parent an X window of its own.
    if (!window->findChild<QObject*>(QLatin1String(AboveOnShow::kName), Qt::FindDirectChildrenOnly))
        new AboveOnShow(window, top);
}

namespace {

// A window that comes up while the user is typing into a memo: shown without the
// keyboard, the keys go on into the memo (keys the window gets anyway are handed to
// it) and nothing else of the program takes input, as under a modal window. It may be
// answered by the mouse; once the typing pauses it becomes an ordinary modal window.
class WhileTyping : public QObject {
public:
    WhileTyping(QDialog& dialog, QPlainTextEdit* memo) : dialog_(&dialog), memo_(memo) {
        sinceKey_.start();
        keyBefore_ = typing::sinceLastKey();
    }
    qint64 sinceLastKey() const { return sinceKey_.elapsed() + keyBefore_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::Shortcut) return true;  // the window's own keys (the menu's) wait
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;  // the window object hands it on to a widget, seen below
        const bool inBox = dialog_ && w->window() == dialog_;
        switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod: {
            if (t == QEvent::KeyPress) {
                keyBefore_ = 0;
                sinceKey_.restart();
            }
            if (inBox) {
                // The window manager gave it the keyboard after all: the key is the memo's.
                if (memo_ && (t == QEvent::KeyPress || t == QEvent::KeyRelease)) {
                    auto* k = static_cast<QKeyEvent*>(event);
                    QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                                   k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
                    QCoreApplication::sendEvent(memo_, &copy);
                }
                return true;
            }
            // Into a memo of the window the user types in, on its way up included.
            QWidget* focus = QApplication::focusWidget();
            const bool memo = focus && qobject_cast<QPlainTextEdit*>(focus);
            return !(memo_ && memo && w->window() == memo_->window());
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return !inBox;
        default:
            return false;
        }
    }

private:
    QPointer<QDialog> dialog_;
    QPointer<QPlainTextEdit> memo_;
    QElapsedTimer sinceKey_;
    qint64 keyBefore_ = 0;
};

// Shows the dialog without the keyboard until the typing pauses. Its result when it was
// answered meanwhile (by the mouse, or ended by a close); -1 when it is still to be asked.
int whileTyping(QDialog& dialog, QPlainTextEdit* memo) {
    WhileTyping filter(dialog, memo);
    qApp->installEventFilter(&filter);
    // A message box makes itself modal: not yet, or the strip would take no keys.
    const Qt::WindowModality modality = dialog.windowModality();
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating, true);
    dialog.setProperty(kQuietProperty, true);
    QEventLoop loop;
    bool finished = false;
    const QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer pause;
    pause.setInterval(100);
    QObject::connect(&pause, &QTimer::timeout, &loop, [&] {
        if (filter.sinceLastKey() >= typing::kPauseMs || !memo) loop.quit();
    });
    dialog.show();
    pause.start();
    loop.exec(QEventLoop::DialogExec);
    pause.stop();
    QObject::disconnect(done);
    qApp->removeEventFilter(&filter);
    dialog.setProperty(kQuietProperty, false);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating, false);
    dialog.hide();  // shown again as a modal window, with the keyboard
    dialog.setWindowModality(modality);
    if (finished) return dialog.result();
    if (endingNow) return QDialog::Rejected;
    return -1;
}

}  // namespace

int exec(QDialog& dialog, QWidget* over, bool keepPlace) {
    keepAbove(&dialog, over);
    Centre centre;
    if (!keepPlace) dialog.installEventFilter(&centre);
    const QPointer<QWidget> back = over ? over->window() : nullptr;
    Scope scope;
    // Coming up in the middle of typing: nothing typed for the note answers it.
    QPlainTextEdit* memo = typing::memoBeingTyped();
    int result = memo ? whileTyping(dialog, memo) : -1;
    if (result == -1) result = dialog.exec();
    dialog.removeEventFilter(&centre);
    // The keyboard goes back to the window that asked: the window manager gives a
    // tool window like the strip no focus by itself.
    if (back && back != &dialog && back->isVisible()) back->activateWindow();
    return result;
}

}  // namespace modal

ModalPrompts::ModalPrompts(Prompts* inner) : inner_(inner) { typing::watch(); }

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
