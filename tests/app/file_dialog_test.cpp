// The real file dialogs of the new-note dialog: what their file-type entries say and
// which files the "all files" entries show.
#include "platform/Prompts.h"
#include "notes/Unit3.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Seen {
    QStringList entries;  // the file-type list as shown
    QStringList files;    // the names listed under the last entry
    int filterIndex = 0;  // the entry kept for the next showing
};

// Opens the real dialog on `folder` with the last entry picked, looks, and cancels it.
Seen look(bool save, const QString& folder) {
    const QStringList filters = save ? TForm3::saveFilterList() : TForm3::openFilterList();
    FileDialogState state;
    state.folder = folder;
    state.filterIndex = int(filters.size());
    Seen seen;
    QTimer poll;
    poll.setInterval(20);
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* list = dialog->findChild<QListView*>("listView");
        if (!combo || !list) return;
        QStringList files;
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r) files << list->model()->index(r, 0, root).data().toString();
        // The folder is read in the background: a few rounds until the three are there.
        if (files.size() < 3 && ++waited < 100) return;
        seen.files = files;
        seen.entries.clear();
        for (int i = 0; i < combo->count(); ++i) seen.entries << combo->itemText(i);
        poll.stop();
        dialog->reject();
    });
    poll.start();
    QtPrompts prompts;
    if (save)
        prompts.saveFile(nullptr, filters, state);
    else
        prompts.openFile(nullptr, filters, state);
    seen.filterIndex = state.filterIndex;
    return seen;
}

TEST(FileDialogs, EntriesShowTheirDescriptionOnceAndAllFilesShowsFilesWithoutADot) {
    QTemporaryDir dir;
    for (const char* n : {"todo", "Makefile", "a.txt"}) {
        QFile f(dir.path() + '/' + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        const Seen seen = look(save, dir.path());
        QStringList descriptions;
        for (const QString& f : save ? TForm3::saveFilterList() : TForm3::openFilterList())
            descriptions << f.left(f.indexOf('|'));
        EXPECT_EQ(seen.entries.join(" | ").toStdString(), descriptions.join(" | ").toStdString());
        EXPECT_TRUE(seen.files.contains("todo")) << seen.files.join(", ").toStdString();
        EXPECT_TRUE(seen.files.contains("Makefile")) << seen.files.join(", ").toStdString();
        EXPECT_TRUE(seen.files.contains("a.txt")) << seen.files.join(", ").toStdString();
        EXPECT_EQ(seen.filterIndex, descriptions.size());
    }
}

TEST(FileDialogs, ChoosingAnExistingFileToSaveAsksNothing) {
    QTemporaryDir dir;
    {
        QFile f(dir.path() + "/kept.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    FileDialogState state;
    state.folder = dir.path();
    QString asked;
    bool typed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(m)) {  // a question over the dialog
            asked = box->text();
            box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(m);
        if (!dialog || typed) return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return;
        typed = true;
        QTest::keyClicks(name, "kept.txt");
        // Pressed from the event loop: a question it brings up runs a loop of its own.
        QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });  // should it stay up
    });
    poll.start();
    QtPrompts prompts;
    const FileChoice c = prompts.saveFile(nullptr, TForm3::saveFilterList(), state);
    poll.stop();
    EXPECT_TRUE(asked.isEmpty()) << asked.toStdString();
    EXPECT_TRUE(c.chosen);
    EXPECT_EQ(c.path, dir.path() + "/kept.txt");
}

}  // namespace
