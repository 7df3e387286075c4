// The program's main window on a folder of notes, editing and saving them as fast as
// it can until it is killed. Modes: "autosave" (edit, save, again; adds notes to the
// registry as it goes), "exit" (edit every note, then close the window), "typing"
// (keys into the first note at 8 a second with the ordinary autosave; prints the
// number of each key sent) and "start" (loads the notes, says so and waits).
#include "app/Unit1.h"
#include "crash/NoteVersions.h"
#include "notes/Registry.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    ScriptedPrompts prompts;
    TForm1::Options o;
    o.registryPath = dir + "/quorvane.ini";
    o.prompts = &prompts;
    o.trayIcon = false;
    o.quitOnClose = false;
    o.autosaveDelayMs = mode == "typing" ? 1000 : -1;
    o.removeLeftovers = true;  // the only copy on this folder
    TForm1 form(o);
    form.FormCreate();
    form.show();
    // Every tab shown once, as the user selects them: each makes its memo.
    for (int i = 0; i < form.Pages->count(); ++i) form.Pages->setCurrentIndex(i);
    auto edit = [&](int version) {
        for (int i = 0; i < form.NoteList.size(); ++i) {
            QTextCursor c(form.NoteList[i]->Memo->document());
            c.select(QTextCursor::Document);
            c.insertText(QString::fromStdString(noteVersion(i, version)));
        }
    };
    if (mode == "typing" && !form.NoteList.isEmpty()) {
        // A big note is filled once the strip is open: opened as the mouse does, and the
        // keys come once it is in.
        QTest::mouseMove(&form, QPoint(50, 20));
        QElapsedTimer filling;
        filling.start();
        while (form.NoteList[0]->fill && filling.elapsed() < 60000) QTest::qWait(5);
    }
    std::printf("go\n");
    std::fflush(stdout);
    if (mode == "start") {
        // A start as the user's: the window up, then what follows it (a killed copy's
        // temporaries are cleared just after the window is).
        QTimer::singleShot(300, &app, &QApplication::quit);
        return app.exec();
    }
    if (mode == "typing") {
        QPlainTextEdit* memo = form.NoteList.isEmpty() ? nullptr : form.NoteList[0]->Memo;
        if (!memo) return 3;
        // A typist at 8 keys a second by the clock. Keys typed while the window is busy
        // are not lost: they wait for it, as the X server keeps them, and come together
        // once it takes events again (a timer that typed one key a tick typed none then).
        int key = 0;
        QElapsedTimer typing;
        typing.start();
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            for (const qint64 due = typing.elapsed() / 125; key < due;) {
                QTest::keyClick(memo, char('a' + key % 26));
                std::printf("k %d\n", key++);
                std::fflush(stdout);
            }
        });
        typist.start(125);
        return app.exec();
    }
    if (mode == "exit") {
        edit(1);
        form.close();
        std::printf("closed\n");
        return 0;
    }
    for (int version = 1;; ++version) {
        edit(version);
        form.notes().autosaveNow();
        registry::writeNote(o.registryPath, QString("Extra%1").arg(version), true, dir + "/extra.txt");
    }
}
