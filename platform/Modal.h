#pragma once
// Every modal window of the program (the two dialogs, the file dialogs, the input box,
// every question and notice) runs through here:
// - it is kept above the strip, which stays on top of everything: its transient parent
//   is the window that asked (the strip or a dialog of it), and it shows in the middle
//   of the screen;
// - the modal loops are counted, so that closing the program never runs inside one: a
//   close asked for while a modal is up ends the modals first and runs once they have
//   returned to the main loop.
#include "platform/Prompts.h"

#include <QObject>

#include <functional>

class QDialog;
class QScreen;
class QWidget;

namespace modal {

// Held around every modal loop.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Modal loops running now.
int depth();

// Set from endAll() until the deferred work runs: no new question is shown meanwhile.
bool ending();

// Runs fn at once when no modal loop is up (and no close is ending them); otherwise once
// from the main loop after the last modal scope has returned. Dropped if context is gone.
// Anything that would ask (the autosave, a reload, a disk check, a notice) goes through
// here, so that one question is up at a time.
void runWhenNoneUp(QObject* context, std::function<void()> fn);

// Ends every modal window that is up (each exec returns as if cancelled), and runs
// `then` from the main loop once none is up any more.
void endAllThen(QObject* context, std::function<void()> then);

// Shows the dialog modally above `over`'s window, centred on the primary screen unless
// it places itself (keepPlace), and returns exec()'s result. One that comes up while the
// user is typing into a memo is shown without the keyboard until the typing pauses.
int exec(QDialog& dialog, QWidget* over, bool keepPlace = false);

// Puts the window's frame in the middle of the screen's work area (the primary screen's
// when screen is null). The one centring of every dialog.
void centre(QWidget& window, const QScreen* screen = nullptr);

// Makes `over` the window manager's parent of `window`: kept above it, never behind.
void keepAbove(QWidget* window, QWidget* over);

}  // namespace modal

// The prompts the program asks through: each question is a counted modal loop, and
// none is shown while a close waits for the modals to end (the answer is Cancel).
class ModalPrompts : public Prompts {
public:
    explicit ModalPrompts(Prompts* inner);
    bool askOkCancel(QWidget* parent, const QString& text, const QString& caption) override;
    void showMessage(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    QString inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& defaultText) override;
    FileChoice saveFile(QWidget* parent, const QStringList& filters, FileDialogState& state) override;
    FileChoice openFile(QWidget* parent, const QStringList& filters, FileDialogState& state) override;

private:
    Prompts* inner_;
};
