// Finding a note from the keyboard: Ctrl+F and the menu's entry open the field, each key
// updates the list, Enter brings the note to the front with the match selected, F3 goes
// on, Escape leaves the strip as it was; the texts are read off the window's thread.
#include "app/FindBar.h"
#include "app/Unit1.h"
#include "notes/FindIndex.h"
#include "support/Fixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

namespace {

class Find : public NotesFixture {
protected:
    struct Note {
        QString name;
        QByteArray text;  // empty name of a file: a web note at this address
        bool web = false;
    };
    void writeNotes(const std::vector<Note>& notes) {
        QByteArray reg;
        int i = 0;
        for (const Note& n : notes) {
            if (n.web) {
                reg += QStringLiteral("[%1]\r\nComponent=0\r\nFileName=%2\r\n").arg(n.name, QString::fromUtf8(n.text)).toUtf8();
                continue;
            }
            const QString file = path(QStringLiteral("n%1.txt").arg(i++));
            writeAll(file, n.text);
            reg += QStringLiteral("[%1]\r\nComponent=1\r\nFileName=%2\r\n").arg(n.name, file).toUtf8();
        }
        writeAll(registry(), reg);
    }

    void startShown(const std::vector<Note>& notes) {
        writeNotes(notes);
        start();
        form->Expand();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->findBar()->index().started(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->findBar()->index().unread() == 0; }, 5000));
    }

    FindBar* bar() const { return form->findBar(); }
    QStringList listed() const {
        QStringList out;
        QAbstractItemModel* m = bar()->list()->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, 0)).toString();
        return out;
    }
    QString said(int row) const {
        QAbstractItemModel* m = bar()->list()->model();
        return m->data(m->index(row, 0), Qt::AccessibleTextRole).toString();
    }
    QString selected(const PageInfo* e) const { return e->Memo->textCursor().selectedText(); }
    void typeFind(const QString& text) {
        QTest::keyClicks(bar()->field(), text);
        QCoreApplication::processEvents();
    }
};

TEST_F(Find, CtrlFFindsTheNoteEnterSelectsTheMatchF3GoesOnAndEscapeLeavesAllAsItWas) {
    startShown({{"購物清單", "milk\nbread\n"},
                {"Zoo trip", "Remember the camera.\n"},
                {"待辦", "call mum\nthe Zebra book, then the zebra film\n"},
                {"Zebra notes", "stripes\n"},
                {"Recipes", "https://example.org/zebra-cake", true}});
    PageInfo* first = form->NoteList[0];
    ASSERT_TRUE(first->Memo);
    first->Memo->setFocus();
    QTextCursor c = first->Memo->textCursor();
    c.setPosition(3);
    first->Memo->setTextCursor(c);

    // Ctrl+F in the memo: the field at the top of the strip, the keyboard in it.
    QTest::keyClick(first->Memo, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isOpen());
    EXPECT_TRUE(bar()->field()->hasFocus());
    EXPECT_EQ(bar()->field()->accessibleName(), QStringLiteral("尋找筆記"));

    // Each key updates the list: the name first, then texts, each in the strip's order;
    // the web note is found by its address.
    typeFind("ZEB");
    EXPECT_EQ(listed(), (QStringList{"Zebra notes", "待辦", "Recipes"}));
    EXPECT_EQ(bar()->status()->text(), QStringLiteral("找到 3 則筆記"));
    EXPECT_EQ(bar()->field()->accessibleDescription(), QStringLiteral("找到 3 則筆記"));
    EXPECT_EQ(said(1), QStringLiteral("待辦：the Zebra book, then the zebra film"));
    typeFind("ra bo");
    EXPECT_EQ(listed(), (QStringList{"待辦"}));
    QTest::keyClick(bar()->field(), Qt::Key_Backspace);
    QTest::keyClick(bar()->field(), Qt::Key_Backspace);
    QTest::keyClick(bar()->field(), Qt::Key_Backspace);
    EXPECT_EQ(listed(), (QStringList{"Zebra notes", "待辦", "Recipes"}));

    // Down to the second, Enter: that note in front, the first match selected, the
    // keyboard in its memo.
    QTest::keyClick(bar()->field(), Qt::Key_Down);
    QTest::keyClick(bar()->field(), Qt::Key_Return);
    EXPECT_FALSE(bar()->isOpen());
    PageInfo* todo = form->NoteList[2];
    ASSERT_EQ(form->notes().front(), todo);
    ASSERT_TRUE(todo->Memo);
    EXPECT_TRUE(todo->Memo->hasFocus());
    EXPECT_EQ(selected(todo), QStringLiteral("Zebra"));
    EXPECT_EQ(todo->Memo->textCursor().selectionStart(), 13);
    // F3: the next match in the same note, round to the first; Shift+F3 back.
    QTest::keyClick(todo->Memo, Qt::Key_F3);
    EXPECT_EQ(selected(todo), QStringLiteral("zebra"));
    EXPECT_EQ(todo->Memo->textCursor().selectionStart(), 34);
    QTest::keyClick(todo->Memo, Qt::Key_F3);
    EXPECT_EQ(todo->Memo->textCursor().selectionStart(), 13);
    QTest::keyClick(todo->Memo, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(todo->Memo->textCursor().selectionStart(), 34);

    // Escape leaves everything as it was: the note in front, the keyboard, the cursor.
    QTextCursor at = todo->Memo->textCursor();
    at.setPosition(5);
    todo->Memo->setTextCursor(at);
    const QByteArray before = todo->kept.whole().toUtf8();
    QTest::keyClick(todo->Memo, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isOpen());
    EXPECT_TRUE(bar()->field()->text().isEmpty() || bar()->field()->selectedText() == bar()->field()->text());
    typeFind("stripes");
    EXPECT_EQ(listed(), (QStringList{"Zebra notes"}));
    QTest::keyClick(bar()->field(), Qt::Key_Down);
    QTest::keyClick(bar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isOpen());
    EXPECT_EQ(form->notes().front(), todo);
    EXPECT_TRUE(todo->Memo->hasFocus());
    EXPECT_EQ(todo->Memo->textCursor().position(), 5);
    EXPECT_FALSE(todo->Memo->textCursor().hasSelection());
    EXPECT_EQ(todo->kept.whole().toUtf8(), before);
    EXPECT_FALSE(todo->Memo->document()->isModified());
}

TEST_F(Find, ANoteJustEditedIsFoundByItsNewWordAndOneAnotherProgramWroteByItsNew) {
    startShown({{"one", "alpha\n"}, {"two", "beta\n"}, {"three", "gamma\n"}});
    PageInfo* one = form->NoteList[0];
    one->Memo->setFocus();
    QTest::keyClick(one->Memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(one->Memo, "platypus");
    QTest::keyClick(one->Memo, Qt::Key_F, Qt::ControlModifier);
    typeFind("platypus");
    EXPECT_EQ(listed(), (QStringList{"one"}));
    QTest::keyClick(bar()->field(), Qt::Key_Escape);

    // Another program writes the third note's file (never shown) as a sync engine does,
    // a new file renamed over it: the folder's watch brings its new text in.
    writeAll(path("other.tmp"), "wombat\n");
    ASSERT_EQ(::rename(path("other.tmp").toLocal8Bit().constData(), form->NoteList[2]->FileName.toLocal8Bit().constData()), 0);
    QTest::keyClick(one->Memo, Qt::Key_F, Qt::ControlModifier);
    typeFind("wombat");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{"three"}; }, 5000)) << listed().join(',').toStdString();
    typeFind(" gamma");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(bar()->status()->text(), QStringLiteral("找不到符合的筆記"));
    QTest::keyClick(bar()->field(), Qt::Key_Escape);

    // One written in place (which a folder's watch does not see) is looked at again
    // when the field opens.
    writeAll(form->NoteList[1]->FileName, "echidna\n");
    QTest::keyClick(one->Memo, Qt::Key_F, Qt::ControlModifier);
    typeFind("echidna");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{"two"}; }, 5000)) << listed().join(',').toStdString();
    QTest::keyClick(bar()->field(), Qt::Key_Escape);
}

TEST_F(Find, TheMenusEntryOpensTheStripFromItsCornerAndEscapeSendsItBack) {
    startShown({{"one", "alpha\n"}, {"two", "beta\n"}});
    QAction* entry = nullptr;
    for (QAction* a : form->PopupMenu->actions())
        if (a->text() == QStringLiteral("尋找筆記…")) entry = a;
    ASSERT_TRUE(entry);
    form->Collapse();
    ASSERT_TRUE(form->dock.alphaBlend);
    entry->trigger();  // as the tray's menu and the window's menu do: one menu
    ASSERT_TRUE(bar()->isOpen());
    EXPECT_FALSE(form->dock.alphaBlend);
    typeFind("beta");
    EXPECT_EQ(listed(), (QStringList{"two"}));
    QTest::keyClick(bar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(form->dock.alphaBlend);
    EXPECT_EQ(form->notes().front(), form->NoteList[0]);
}

TEST_F(Find, TheListSaysWhileTextsAreStillBeingReadAndANoteNotReadIsFoundByName) {
    std::vector<Note> notes;
    for (int i = 0; i < 50; ++i) notes.push_back({QStringLiteral("note %1").arg(i), QStringLiteral("text %1\n").arg(i).toUtf8()});
    notes.push_back({QStringLiteral("Emu"), "a bird that runs\n"});
    writeNotes(notes);
    start();
    // Opened at once, before the window's loop has taken in a single text.
    form->openFind();
    ASSERT_TRUE(bar()->isOpen());
    QTest::keyClicks(bar()->field(), "emu");  // the window's loop does not turn meanwhile
    EXPECT_EQ(listed(), (QStringList{"Emu"}));
    EXPECT_EQ(bar()->status()->text(),
              QStringLiteral("找到 1 則筆記（仍在讀取筆記內容：51／51 則尚未讀取，這些只依名稱尋找）"));
    // Once they are read: found by its text too, and the list no longer says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->status()->text() == QStringLiteral("找到 1 則筆記"); }, 5000))
        << bar()->status()->text().toStdString();
    QTest::keyClick(bar()->field(), Qt::Key_A, Qt::ControlModifier);
    typeFind("bird");
    EXPECT_EQ(listed(), (QStringList{"Emu"}));
}

TEST_F(Find, ABigNoteShowsItsLineAsWrittenAndANoteChangedSinceItWasReadNeverItsOldLine) {
    // A note well over what is filled at once, in mixed case: what the find holds of it is
    // folded, yet the line shown is the note's own and Enter selects the match in it.
    QByteArray big;
    for (int i = 0; big.size() < 600 * 1024; ++i) big += QStringLiteral("Line %1 of the Yearly Report\n").arg(i).toUtf8();
    const int at = int(QString::fromUtf8(big).size());
    big += "Minutes: the Kangaroo Court met at noon\nClosing Words\n";
    startShown({{"small", "Wallaby Street\n"}, {"Report", big}, {"other", "plain words\n"}});
    PageInfo* small = form->NoteList[0];
    small->Memo->setFocus();

    QTest::keyClick(small->Memo, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isOpen());
    typeFind("KANGAROO court");
    ASSERT_EQ(listed(), (QStringList{"Report"}));
    EXPECT_EQ(said(0), QStringLiteral("Report：Minutes: the Kangaroo Court met at noon"));
    QTest::keyClick(bar()->field(), Qt::Key_Return);
    EXPECT_FALSE(bar()->isOpen());
    PageInfo* report = form->NoteList[1];
    ASSERT_EQ(form->notes().front(), report);
    ASSERT_TRUE(report->Memo);
    EXPECT_TRUE(report->Memo->hasFocus());
    // Its text comes into the memo in slices; the match is selected once it is all in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !report->Memo->isReadOnly(); }, 10000));
    EXPECT_EQ(selected(report), QStringLiteral("Kangaroo"));
    EXPECT_EQ(report->Memo->textCursor().selectionStart(), at + 13);
    EXPECT_FALSE(report->Memo->document()->isModified());

    // Another program writes the small note (never shown since it was read) in place: its
    // row shows the line the file holds now, never the one it held.
    writeAll(small->FileName, "first line\nWallaby Road now\n");
    QTest::keyClick(report->Memo, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isOpen());
    typeFind("wallaby");
    ASSERT_EQ(listed(), (QStringList{"small"}));
    EXPECT_EQ(said(0), QStringLiteral("small：Wallaby Road now"));
    // And again while the list is up: the next key shows what it holds now.
    writeAll(small->FileName, "Wallaby Lane at last\n");
    typeFind(" ");
    ASSERT_EQ(listed(), (QStringList{"small"}));
    EXPECT_EQ(said(0), QStringLiteral("small：Wallaby Lane at last"));
    QTest::keyClick(bar()->field(), Qt::Key_Escape);

    // Written again without the word: while the list still has the row (until the text is
    // read again) it shows no line of the old text; then the row goes.
    writeAll(small->FileName, "nothing here any more\n");
    QTest::keyClick(report->Memo, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar()->isOpen());
    typeFind("wallaby");
    int staleRows = 0;
    const auto noOldLine = [&] {
        if (listed().isEmpty()) return true;
        ++staleRows;
        EXPECT_EQ(said(0), QStringLiteral("small"));
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(noOldLine, 5000)) << listed().join(',').toStdString();
    EXPECT_EQ(bar()->status()->text(), QStringLiteral("找不到符合的筆記"));
    QTest::keyClick(bar()->field(), Qt::Key_Escape);
    std::printf("rows seen before the text was read again: %d\n", staleRows);
}

// The index alone, on real files: before its texts are read a note is found by name,
// and the list can say that texts are still being read.
class FakeSource : public FindSource {
public:
    std::vector<FindEntry> entries;
    std::vector<FindEntry> findEntries() const override { return entries; }
    bool shownText(const QString&, QString*) const override { return false; }
};

TEST_F(Find, ANoteNotReadYetIsFoundByNameAndTheRestOnceTheThreadHasReadThem) {
    FakeSource source;
    for (int i = 0; i < 200; ++i) {
        const QString file = path(QStringLiteral("f%1.txt").arg(i));
        writeAll(file, QStringLiteral("text of note %1\n%2").arg(i).arg(i == 150 ? "Kangaroo" : "").toUtf8());
        source.entries.push_back(FindEntry{QStringLiteral("note %1").arg(i), file, true, {}});
    }
    source.entries.push_back(FindEntry{QStringLiteral("Kangaroo facts"), path("missing.txt"), true, {}});
    source.entries.push_back(FindEntry{QStringLiteral("Zoo"), {}, false, QStringLiteral("https://example.org/ＫＡＮＧＡＲＯＯ")});
    FindIndex index(source);
    EXPECT_EQ(index.find("kangaroo"), 2);  // by name and by address: nothing read yet
    EXPECT_EQ(index.name(0), QStringLiteral("Kangaroo facts"));
    EXPECT_EQ(index.name(1), QStringLiteral("Zoo"));
    EXPECT_EQ(index.unread(), 201);
    index.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return index.unread() == 0; }, 5000));
    EXPECT_EQ(index.find("kangaroo"), 3);
    EXPECT_EQ(index.name(1), QStringLiteral("note 150"));
    EXPECT_EQ(index.excerpt(1).line, "Kangaroo");
    EXPECT_EQ(index.name(2), QStringLiteral("Zoo"));
    EXPECT_EQ(index.find("Zoo kangaroo"), 1);
}

}  // namespace
