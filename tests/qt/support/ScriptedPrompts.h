/*
 * Stands in for the dialogs a user would answer. A question or notice is logged first, then the
 * front entry of its queue is taken off and run, and what it returns goes back to the caller. With
 * nothing queued, a fixed fallback is returned at once, so nothing waits for a person. Tests queue
 * answers before the action that asks and read the log through count and texts afterwards.
 */
#pragma once
// Answers the program's questions from a script, and records what was asked.
#include "platform/Prompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <stdexcept>

class ScriptedPrompts : public Prompts {
public:
    // The kind decides which fields are filled: "ask" and "input" set text and caption, notices
    // set text alone, "save" and "open" set filters alone.
    struct Asked {
        QString kind;  // "ask", "message", "error", "input", "save", "open"
        QString text;
        QString caption;
        QStringList filters;
    };

    // Each answer may run code first (a reminder firing while the dialog is up, say).
    std::deque<std::function<bool()>> okCancel;
    std::deque<std::function<QString()>> inputs;
    std::deque<std::function<FileChoice()>> saves;
    std::deque<std::function<FileChoice()>> opens;
    // Run while a notice (message or error) is up, one per notice.
    std::deque<std::function<void()>> whileNotice;
    // Unscripted questions: the answer given when the script has none left.
    bool defaultOk = true;
    // Nothing here empties the log, so counts run over the object's whole life.
    std::vector<Asked> log;

    void answerOk(bool ok) { okCancel.push_back([ok] { return ok; }); }
    void answerInput(const QString& s) { inputs.push_back([s] { return s; }); }
    void answerSave(bool chosen, const QString& path, int filter) {
        saves.push_back([=] { return FileChoice{chosen, path, filter}; });
    }
    void answerOpen(bool chosen, const QString& path, int filter) {
        opens.push_back([=] { return FileChoice{chosen, path, filter}; });
    }

    int count(const QString& kind) const {
        int n = 0;
        for (const Asked& a : log) n += a.kind == kind;
        return n;
    }
    QStringList texts(const QString& kind) const {
        QStringList out;
        for (const Asked& a : log)
            if (a.kind == kind) out << a.text;
        return out;
    }

    bool askOkCancel(QWidget*, const QString& text, const QString& caption) override {
        log.push_back({"ask", text, caption, {}});
        if (okCancel.empty()) return defaultOk;
        // Taken off the queue before it runs: a question raised from inside the answer gets the
        // next entry, not this one again.
        auto f = okCancel.front();
        okCancel.pop_front();
        return f();
    }
    void showMessage(QWidget*, const QString& text) override { notice("message", text); }
    void showError(QWidget*, const QString& text) override { notice("error", text); }
    QString inputBox(QWidget*, const QString& caption, const QString& prompt, const QString& def) override {
        log.push_back({"input", prompt, caption, {}});
        if (inputs.empty()) return def;
        auto f = inputs.front();
        inputs.pop_front();
        return f();
    }
    FileChoice saveFile(QWidget*, const QStringList& filters, FileDialogState& state) override {
        return file("save", saves, filters, state);
    }
    FileChoice openFile(QWidget*, const QStringList& filters, FileDialogState& state) override {
        return file("open", opens, filters, state);
    }

private:
    // Messages and errors draw from one queue in the order they come up, whatever their kind.
    void notice(const char* kind, const QString& text) {
        log.push_back({kind, text, {}, {}});
        if (whileNotice.empty()) return;
        auto f = whileNotice.front();
        whileNotice.pop_front();
        f();
    }
    FileChoice file(const char* kind, std::deque<std::function<FileChoice()>>& q, const QStringList& filters,
                    FileDialogState& state) {
        log.push_back({kind, {}, {}, filters});
        // Unscripted, the dialog counts as cancelled and the caller's filter index stays as it
        // was.
        if (q.empty()) return FileChoice{false, {}, state.filterIndex};
        auto f = q.front();
        q.pop_front();
        FileChoice c = f();
        // Written back even when the scripted choice is a cancel.
        state.filterIndex = c.filterIndex;
        return c;
    }
};
