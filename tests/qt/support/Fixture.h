#pragma once
// A real temporary folder with a registry file and note files, and a main window on it.
#include "app/Unit1.h"
#include "platform/WebView.h"
#include "notes/Unit3.h"
#include "reminders/Unit2.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QString>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The copies the program kept beside a note of another program's text
// ("<stem>.quorvane-conflict-…"), by name.
inline QStringList conflictCopies(const QString& folder, const QString& stem) {
    return QDir(folder).entryList({stem + ".quorvane-conflict-*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A text note's memo as the program made it: null until its tab has been shown.
inline QPlainTextEdit* memoOf(const PageInfo* e) { return e ? e->Memo : nullptr; }

// Replaces a memo's text the way typing does (setPlainText would not count as an edit).
inline void typeOver(QPlainTextEdit* memo, const QString& text) {
    QTextCursor c(memo->document());
    c.select(QTextCursor::Document);
    c.insertText(text);
}

class NotesFixture : public ::testing::Test {
public:
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::function<qint64()> wallClock;  // null: the system's clock
    bool removeLeftovers = false;       // as the copy that holds the one-copy lock
    QString toldCopiesPath;             // this machine's record of the conflict copies told of
    QString versionsPath;               // where earlier versions of the notes are kept; empty: none

    QString path(const QString& name) const { return dir.path() + '/' + name; }
    QString registry() const { return path("quorvane.ini"); }

    // Builds the three windows as the program does; FormCreate loads the notes.
    // webViews null: the real browser module.
    void start(int autosaveDelayMs = -1, WebViewFactory* webViews = nullptr, const QString& registryPath = {}) {
        TForm1::Options o;
        o.registryPath = registryPath.isEmpty() ? registry() : registryPath;
        o.prompts = &prompts;
        o.webViews = webViews;
        o.trayIcon = false;
        o.quitOnClose = false;
        o.autosaveDelayMs = autosaveDelayMs;
        o.wallClock = wallClock;
        o.removeLeftovers = removeLeftovers;
        o.toldCopiesPath = toldCopiesPath;
        o.versionsPath = versionsPath;
        form = std::make_unique<TForm1>(o);
        form->FormCreate();
        form2 = std::make_unique<TForm2>(form.get());
        form3 = std::make_unique<TForm3>(form.get());
        form->setForms(form2.get(), form3.get());
        form->show();  // the tab in front makes its view as it shows
    }

    // Opens the strip as the mouse does, coming onto the collapsed tab's bare surface.
    void openStrip() { QTest::mouseMove(form.get(), QPoint(50, 20)); }
    // Waits until a big note's memo holds its whole file (it is filled a slice at a time
    // once the strip is open).
    bool waitFilled(const PageInfo* e, int ms = 60000) {
        return QTest::qWaitFor([&] { return !e->fill; }, ms);
    }

    // Brings tab i to the front; its sheet makes its view as it shows.
    PageInfo* showTab(int i) {
        form->Pages->setCurrentIndex(i);
        return form->NoteList.value(i);
    }

    void TearDown() override {
        form3.reset();
        form2.reset();
        form.reset();
    }
};
