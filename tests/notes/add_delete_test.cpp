// "新增" and "刪除" against real note files and the registry's bytes: each kind of note
// added, the adds that fail, the deletes, and tabs and records aligned after each.
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "notes/TextNoteFile.h"
#include "notes/Unit3.h"
#include "platform/WebView.h"
#include "platform/ReminderTimer.h"
#include "support/Fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QMap>

#include <functional>

namespace {

// Web views without a browser: a plain widget that remembers its address.
class FakeWebViews : public WebViewFactory {
public:
    QStringList made;
    QWidget* create(QWidget* sheet, const QString& address) override {
        made << address;
        auto* w = new QWidget(sheet);
        w->setObjectName(QStringLiteral("FakeWebView"));
        return w;
    }
};

enum class Source { NewFile, OpenFile, Url, Nothing };

class AddDelete : public NotesFixture {
protected:
    FakeWebViews webViews;
    QByteArray registryBefore;
    bool dialogStayedOpen = false;

    void startNotes(bool expanded) {
        start(-1, &webViews);
        if (expanded) form->Expand();
        registryBefore = readAll(registry());
    }

    // A, B, C open, an hour-long reminder on C, A in front.
    ReminderTimer* threeNotesWithAReminderOnTheLast() {
        writeThreeNotes(false);
        startNotes(/*expanded=*/true);
        // Through the menu's own command ("一小時") on C's tab.
        form->Pages->setCurrentIndex(2);
        form->N5->trigger();
        ReminderTimer* t = form->NoteList[2]->Reminder;
        EXPECT_NE(t, nullptr);
        form->Pages->setCurrentIndex(0);
        return t;
    }

    // Three text notes A, B, C; B optionally a web note on a local page.
    void writeThreeNotes(bool webB) {
        writeAll(path("a.txt"), "note a\n");
        writeAll(path("b.txt"), "note b\n");
        writeAll(path("b.html"), "<p>b</p>\n");
        writeAll(path("c.txt"), "note c\n");
        writeAll(registry(), (sectionText("A", 1, path("a.txt")) +
                              sectionText("B", webB ? 0 : 1, path(webB ? "b.html" : "b.txt")) +
                              sectionText("C", 1, path("c.txt")))
                                 .toUtf8());
    }

    static QString sectionText(const QString& name, int component, const QString& file) {
        return QString("[%1]\nComponent=%2\nFileName=%3\n").arg(name).arg(component).arg(file);
    }

    // Presses "新增"; `inDialog` runs while the dialog is up, as the user would act.
    void pressAdd(const std::function<void()>& inDialog) {
        dialogStayedOpen = false;
        QTimer::singleShot(0, form3.get(), [&] {
            inDialog();
            if (form3->isVisible()) {
                dialogStayedOpen = true;
                form3->done(0);
            }
        });
        form->Button3Click();
    }

    void describe(const QString& name, Source source) {
        form3->Edit1->setText(name);
        switch (source) {
        case Source::NewFile: form3->RGroup1Item0->click(); break;
        case Source::OpenFile:
            form3->RGroup1Item1->click();
            form3->RGroup2Item0->click();
            break;
        case Source::Url:
            form3->RGroup1Item1->click();
            form3->RGroup2Item1->click();
            break;
        case Source::Nothing: break;
        }
    }

    // Tabs and records side by side, with these names in this order.
    void expectNotes(const QStringList& names) {
        ASSERT_EQ(form->NoteList.size(), names.size());
        ASSERT_EQ(form->Pages->count(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QWidget* page = form->Pages->widget(i);
            EXPECT_EQ(form->NoteList[i]->Sheet, page) << i;
            EXPECT_EQ(noteName(form->NoteList[i]), names[i]) << i;
            EXPECT_EQ(form->Pages->tabText(i), names[i]) << i;
        }
    }

    PageInfo* note(const QString& name) const {
        for (PageInfo* e : form->NoteList)
            if (noteName(e) == name) return e;
        return nullptr;
    }

    void typeInto(PageInfo* e, const QString& text) {
        QTextCursor c = memoOf(e)->textCursor();
        c.movePosition(QTextCursor::End);
        memoOf(e)->setTextCursor(c);
        memoOf(e)->insertPlainText(text);
    }
};

// ---------------------------------------------------------------------------
// Adding.

struct AddCase {
    const char* label;
    Source source;
    const char* chosen;       // under the temp folder, or the text typed into the URL box
    int filterIndex;
    const char* existing;     // the chosen file's bytes before, nullptr when there is none
    const char* fileName;     // the record's file (under the temp folder) or URL
    bool isText;
    const char* memo;         // text notes
    int component;
};

const AddCase kAdds[] = {
    {"new file", Source::NewFile, "memo", 1, nullptr, "memo.txt", true, "", 1},
    {"new file onto an existing file", Source::NewFile, "kept", 1, "kept text\r\nline 2\r\n", "kept.txt", true,
     "kept text\nline 2\n", 1},
    {"new file under other types onto an existing file", Source::NewFile, "kept.md", 10, "# title\n", "kept.md", true,
     "# title\n", 1},
    {"existing text file", Source::OpenFile, "plain.txt", 1, "hello\nworld", "plain.txt", true, "hello\nworld", 1},
    {"existing .html file", Source::OpenFile, "page.html", 12, "<p>page</p>\n", "page.html", false, nullptr, 0},
    {"existing .HTM file", Source::OpenFile, "PAGE.HTM", 12, "<p>page</p>\n", "PAGE.HTM", false, nullptr, 0},
    {"text file under the web filter", Source::OpenFile, "plain.txt", 8, "hello\n", "plain.txt", false, nullptr, 0},
    {"http URL", Source::Url, "https://example.com/notes", 0, nullptr, "https://example.com/notes", false, nullptr, 0},
    {"URL typed without http", Source::Url, "example.com/notes", 0, nullptr, "example.com/notes", false, nullptr, 0},
};

TEST_F(AddDelete, EachKindOfNoteIsAddedAsTheLastActiveTab) {
    for (const AddCase& c : kAdds) {
        SCOPED_TRACE(c.label);
        QTemporaryDir fresh;  // every row on its own folder
        dir.swap(fresh);
        writeAll(path("first.txt"), "first\n");
        writeAll(registry(), sectionText("First", 1, path("first.txt")).toUtf8());
        if (c.existing) writeAll(path(c.fileName), c.existing);
        webViews.made.clear();
        startNotes(/*expanded=*/true);
        prompts.log.clear();

        const bool url = c.source == Source::Url;
        const QString chosen = url ? QString::fromUtf8(c.chosen) : path(c.chosen);
        const QString fileName = url ? QString::fromUtf8(c.fileName) : path(c.fileName);
        pressAdd([&] {
            describe("Second", c.source);
            if (c.source == Source::NewFile) prompts.answerSave(true, chosen, c.filterIndex);
            if (c.source == Source::OpenFile) prompts.answerOpen(true, chosen, c.filterIndex);
            if (url) prompts.answerInput(chosen);
            form3->Button1->click();
        });

        EXPECT_FALSE(dialogStayedOpen);
        EXPECT_EQ(prompts.count("error"), 0) << prompts.texts("error").join('\n').toStdString();
        // A new file chosen where one exists: the user is told the note shows that file.
        const bool existingKept = c.source == Source::NewFile && c.existing;
        ASSERT_EQ(prompts.count("message"), existingKept ? 1 : 0);
        if (existingKept) {
            EXPECT_TRUE(prompts.texts("message").first().contains("已存在"));
        }
        expectNotes({"First", "Second"});
        EXPECT_EQ(form->Pages->currentIndex(), 1);
        const PageInfo* e = form->NoteList.value(1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->FileName, fileName);
        EXPECT_EQ(e->IsText, c.isText);
        EXPECT_EQ(e->Reminder, nullptr);
        if (c.isText) {
            ASSERT_NE(memoOf(e), nullptr);
            EXPECT_EQ(memoOf(e)->toPlainText(), QString::fromUtf8(c.memo));
            EXPECT_EQ(e->Browser, nullptr);
            EXPECT_FALSE(textnote::isEdited(*e));
            EXPECT_EQ(readAll(fileName), c.existing ? QByteArray(c.existing) : QByteArray());  // bytes survive
            EXPECT_TRUE(webViews.made.isEmpty());
        } else {
            EXPECT_EQ(memoOf(e), nullptr);
            EXPECT_NE(e->Browser, nullptr);  // the strip is open and the tab in front
            EXPECT_EQ(webViews.made, QStringList{fileName});
            if (c.existing) {
                EXPECT_EQ(readAll(fileName), c.existing);
            }
        }
        // A file in the registry's folder is recorded relative to it.
        EXPECT_EQ(readAll(registry()),
                  registryBefore + sectionText("Second", c.component, url ? fileName : QString::fromUtf8(c.fileName)).toUtf8());
        form3.reset();
        form2.reset();
        form.reset();
    }
}

TEST_F(AddDelete, AWebNoteAsTheOnlyNoteGetsItsViewOnceItsTabShows) {
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "added on the open strip" : "added on the collapsed tab");
        webViews.made.clear();
        startNotes(expanded);
        pressAdd([&] {
            describe("Web", Source::Url);
            prompts.answerInput("https://example.com/");
            form3->Button1->click();
        });
        expectNotes({"Web"});
        EXPECT_EQ(form->Pages->currentIndex(), 0);
        EXPECT_EQ(form->NoteList[0]->Browser != nullptr, expanded);
        EXPECT_EQ(webViews.made.size(), expanded ? 1 : 0);
        if (!expanded) form->Expand();
        EXPECT_NE(form->NoteList[0]->Browser, nullptr);
        EXPECT_EQ(webViews.made, QStringList{"https://example.com/"});
        form3.reset();
        form2.reset();
        form.reset();
        QFile::remove(registry());
    }
}

struct FailedAddCase {
    const char* label;
    Source source;
    const char* chosen;
    int filterIndex;
    const char* inMessage;  // the shown error names this file (under the temp folder)
};

// Root may write anywhere, so a folder that cannot be written is one that is missing
// or is a regular file.
const FailedAddCase kFailedAdds[] = {
    {"new file in a missing folder", Source::NewFile, "missing/memo", 1, "missing/memo.txt"},
    {"new file under a regular file", Source::NewFile, "a.txt/child", 1, "a.txt/child.txt"},
    {"new file onto a folder", Source::NewFile, "folder", 10, "folder"},
    {"missing file", Source::OpenFile, "gone.txt", 1, "gone.txt"},
    {"a folder opened as text", Source::OpenFile, "folder", 12, "folder"},
};

TEST_F(AddDelete, AFailedAddLeavesTabsListAndRegistryAsBefore) {
    writeThreeNotes(/*webB=*/false);
    QDir(dir.path()).mkpath("folder");
    startNotes(/*expanded=*/true);
    form->Pages->setCurrentIndex(1);
    for (const FailedAddCase& c : kFailedAdds) {
        SCOPED_TRACE(c.label);
        prompts.log.clear();
        pressAdd([&] {
            describe("Broken", c.source);
            if (c.source == Source::NewFile) prompts.answerSave(true, path(c.chosen), c.filterIndex);
            if (c.source == Source::OpenFile) prompts.answerOpen(true, path(c.chosen), c.filterIndex);
            form3->Button1->click();
        });
        EXPECT_FALSE(dialogStayedOpen);
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_TRUE(prompts.texts("error").front().contains(path(c.inMessage)));
        expectNotes({"A", "B", "C"});
        EXPECT_EQ(form->Pages->currentIndex(), 1);
        EXPECT_EQ(readAll(registry()), registryBefore);
        EXPECT_EQ(readAll(path("a.txt")), "note a\n");
        EXPECT_FALSE(QFileInfo::exists(path("missing")));
        EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    }
    // The name is free again.
    prompts.log.clear();
    pressAdd([&] {
        describe("Broken", Source::NewFile);
        prompts.answerSave(true, path("fixed"), 1);
        form3->Button1->click();
    });
    expectNotes({"A", "B", "C", "Broken"});
    EXPECT_EQ(readAll(registry()), registryBefore + sectionText("Broken", 1, "fixed.txt").toUtf8());
}

TEST_F(AddDelete, AFileThatIsNotCleanTextIsAddedReadOnly) {
    writeAll(path("latin1.txt"), "caf\xe9\n");
    startNotes(/*expanded=*/true);
    pressAdd([&] {
        describe("Latin", Source::OpenFile);
        prompts.answerOpen(true, path("latin1.txt"), 1);
        form3->Button1->click();
    });
    expectNotes({"Latin"});
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(memoOf(form->NoteList[0])->isReadOnly());
    EXPECT_EQ(readAll(registry()), sectionText("Latin", 1, "latin1.txt").toUtf8());
    EXPECT_EQ(readAll(path("latin1.txt")), "caf\xe9\n");
}

TEST_F(AddDelete, ADialogClosedWithoutANoteAddsNothing) {
    writeThreeNotes(false);
    startNotes(/*expanded=*/true);
    pressAdd([&] {
        describe("memo", Source::NewFile);
        prompts.answerSave(false, {}, 1);
        prompts.answerOk(true);
        form3->Button1->click();
    });
    expectNotes({"A", "B", "C"});
    EXPECT_EQ(readAll(registry()), registryBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5);  // no file written
}

// The window while the dialog is up and after it.
TEST_F(AddDelete, TheWindowIsFaintDuringTheDialogAndComesBackAsItWas) {
    const struct {
        const char* label;
        bool expanded;
        bool reminderFires;  // a reminder opens the strip while the dialog is up
        bool collapsedAfter;
    } cases[] = {
        {"from the collapsed tab", false, false, true},
        {"from the open strip", true, false, false},
        {"a reminder opened the strip meanwhile", false, true, false},
    };
    writeThreeNotes(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        startNotes(c.expanded);
        const QRect before = form->geometry();
        bool blendDuring = false;
        int valueDuring = 0;
        double opacityDuring = 0;
        pressAdd([&] {
            blendDuring = form->dock.alphaBlend;
            valueDuring = form->dock.alphaBlendValue;
            opacityDuring = form->windowOpacity();
            EXPECT_EQ(form->geometry(), before);
            if (c.reminderFires) {
                form->Pages->setCurrentIndex(2);
                form->N5->trigger();  // "一小時" on C
                ReminderTimer* t = form->NoteList[2]->Reminder;
                ASSERT_NE(t, nullptr);
                t->stop();
                form->TimerTimer(t);
            }
            form3->Button2->click();
        });
        EXPECT_EQ(blendDuring, !c.expanded);  // the window's own state, not the dimming
        EXPECT_EQ(valueDuring, 50);
        EXPECT_NEAR(opacityDuring, 50 / 255.0, 0.01);
        EXPECT_EQ(form->dock.alphaBlendValue, 175);
        EXPECT_EQ(form->dock.alphaBlend, c.collapsedAfter);
        EXPECT_NEAR(form->windowOpacity(), c.collapsedAfter ? 175 / 255.0 : 1.0, 0.01);
        EXPECT_EQ(form->width(), c.collapsedAfter ? 100 : 275);
        if (!c.reminderFires) {
            EXPECT_EQ(form->geometry(), before);
        }
        expectNotes({"A", "B", "C"});
        form3.reset();
        form2.reset();
        form.reset();
    }
}

TEST_F(AddDelete, AnAddedNoteAndItsTextComeBackAfterARestart) {
    writeThreeNotes(false);
    startNotes(/*expanded=*/true);
    pressAdd([&] {
        describe("Today", Source::NewFile);
        prompts.answerSave(true, path("today"), 1);
        form3->Button1->click();
    });
    ASSERT_NE(note("Today"), nullptr);
    typeInto(note("Today"), "buy milk\n");
    ASSERT_TRUE(form->close());
    EXPECT_EQ(readAll(path("today.txt")), "buy milk\n");
    form3.reset();
    form2.reset();
    form.reset();

    startNotes(/*expanded=*/false);
    expectNotes({"A", "B", "C", "Today"});
    EXPECT_EQ(memoOf(showTab(3))->toPlainText(), "buy milk\n");
    EXPECT_TRUE(form->NoteList[3]->IsText);
}

// ---------------------------------------------------------------------------
// Deleting.

TEST_F(AddDelete, DeletingWithNoNotesAsksNothing) {
    startNotes(/*expanded=*/true);
    form->Button4Click();
    EXPECT_TRUE(prompts.log.empty());
    expectNotes({});
    EXPECT_EQ(readAll(registry()), "<missing>");
}

TEST_F(AddDelete, DeleteAnsweredWithCancelChangesNothing) {
    writeThreeNotes(false);
    startNotes(/*expanded=*/true);
    typeInto(form->NoteList[0], "edited\n");
    prompts.answerOk(false);
    form->Button4Click();
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].text, QStringLiteral("您確定要刪除此筆note?"));
    EXPECT_EQ(prompts.log[0].caption, QStringLiteral("刪除note"));
    expectNotes({"A", "B", "C"});
    EXPECT_EQ(readAll(registry()), registryBefore);
    EXPECT_EQ(readAll(path("a.txt")), "note a\n");
    EXPECT_TRUE(textnote::isEdited(*form->NoteList[0]));
}

struct DeleteCase {
    const char* label;
    bool webB;
    int active;  // the tab in front when "刪除" is pressed
    QStringList remaining;
};

TEST_F(AddDelete, DeleteRemovesTheNoteInFrontAndKeepsTheOthersInOrder) {
    const DeleteCase cases[] = {
        {"first of three", false, 0, {"B", "C"}},
        {"middle one", false, 1, {"A", "C"}},
        {"last one", false, 2, {"A", "B"}},
        {"a web note", true, 1, {"A", "C"}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir fresh;
        dir.swap(fresh);
        writeThreeNotes(c.webB);
        startNotes(/*expanded=*/true);
        for (int i = 0; i < form->Pages->count(); ++i) showTab(i);  // every view made
        // Every note edited and with a reminder running, each set through the menu's "一小時".
        QList<QPointer<ReminderTimer>> reminders;
        for (int i = 0; i < form->NoteList.size(); ++i) {
            PageInfo* e = form->NoteList[i];
            if (e->IsText) typeInto(e, "+edit\n");
            form->Pages->setCurrentIndex(i);
            form->N5->trigger();
            reminders << e->Reminder;
        }
        form->Pages->setCurrentIndex(c.active);
        const QPointer<QWidget> sheet = form->NoteList[c.active]->Sheet;
        const QPointer<QWidget> view = c.webB && c.active == 1 ? form->NoteList[1]->Browser : memoOf(form->NoteList[c.active]);
        ASSERT_FALSE(view.isNull());
        const QString file = form->NoteList[c.active]->FileName;
        const QByteArray fileBefore = readAll(file);

        prompts.log.clear();
        prompts.answerOk(true);
        form->Button4Click();

        EXPECT_EQ(prompts.count("ask"), 1);
        EXPECT_EQ(prompts.count("error"), 0);
        expectNotes(c.remaining);
        EXPECT_TRUE(sheet.isNull());
        EXPECT_TRUE(view.isNull());
        EXPECT_TRUE(reminders[c.active].isNull());  // it can fire no more
        for (int i = 0; i < 3; ++i) {
            if (i != c.active) {
                EXPECT_FALSE(reminders[i].isNull()) << i;
            }
        }
        // The file stays; a text note's holds its last text, a web note's is untouched.
        if (c.webB && c.active == 1) {
            EXPECT_EQ(readAll(file), fileBefore);
        } else {
            EXPECT_EQ(readAll(file), fileBefore + "+edit\n");
        }
        QString expected;
        const char* files[] = {"a.txt", c.webB ? "b.html" : "b.txt", "c.txt"};
        for (int i = 0; i < 3; ++i)
            if (i != c.active)
                expected += sectionText(QString(QChar('A' + i)), c.webB && i == 1 ? 0 : 1, path(files[i]));
        EXPECT_EQ(readAll(registry()), expected.toUtf8());
        // The others are still edited and are written at exit as before.
        for (PageInfo* e : form->NoteList) {
            if (e->IsText) {
                EXPECT_TRUE(textnote::isEdited(*e)) << noteName(e).toStdString();
            }
        }
        form3.reset();
        form2.reset();
        form.reset();
    }
}

TEST_F(AddDelete, ARemindedNoteStillComesToTheFrontAfterAnEarlierOneIsDeleted) {
    ReminderTimer* t = threeNotesWithAReminderOnTheLast();
    prompts.answerOk(true);
    form->Button4Click();
    expectNotes({"B", "C"});
    form->Pages->setCurrentIndex(0);
    t->stop();
    form->TimerTimer(t);
    EXPECT_EQ(form->Pages->currentIndex(), 1);
    EXPECT_EQ(form->Pages->currentWidget(), note("C")->Sheet);
}

TEST_F(AddDelete, AFailedWriteBackDeletesNothing) {
    QDir(dir.path()).mkpath("sub");
    writeAll(path("sub/a.txt"), "note a\n");
    writeAll(path("c.txt"), "note c\n");
    writeAll(registry(), (sectionText("A", 1, path("sub/a.txt")) + sectionText("C", 1, path("c.txt"))).toUtf8());
    startNotes(/*expanded=*/true);
    typeInto(form->NoteList[0], "unsaved\n");
    // The note's folder is replaced by a regular file: nothing can be written there.
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    writeAll(path("sub"), "not a folder");
    prompts.answerOk(true);
    form->Button4Click();
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.texts("error").front().contains(path("sub/a.txt")));
    expectNotes({"A", "C"});
    EXPECT_EQ(readAll(registry()), registryBefore);
    EXPECT_TRUE(memoOf(form->NoteList[0])->toPlainText().endsWith("unsaved\n"));
    EXPECT_TRUE(textnote::isEdited(*form->NoteList[0]));

    // Once the folder is back, the same command goes through.
    ASSERT_TRUE(QFile::remove(path("sub")));
    QDir(dir.path()).mkpath("sub");
    prompts.answerOk(true);
    form->Button4Click();
    expectNotes({"C"});
    EXPECT_EQ(readAll(path("sub/a.txt")), "note a\nunsaved\n");
    EXPECT_EQ(readAll(registry()), sectionText("C", 1, path("c.txt")).toUtf8());
}

TEST_F(AddDelete, AReminderDuringTheQuestionDoesNotChangeWhichNoteGoes) {
    ReminderTimer* t = threeNotesWithAReminderOnTheLast();
    prompts.okCancel.push_back([&] {
        t->stop();
        form->TimerTimer(t);  // brings C to the front
        EXPECT_EQ(form->Pages->currentIndex(), 2);
        return true;
    });
    form->Button4Click();
    expectNotes({"B", "C"});
    EXPECT_EQ(readAll(registry()),
              (sectionText("B", 1, path("b.txt")) + sectionText("C", 1, path("c.txt"))).toUtf8());
}

// Counts the showings of the pages it watches.
class ShowCounter : public QObject {
public:
    QMap<QObject*, int> shows;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows[watched];
        return false;
    }
};

// Tabs B, C, D shown in the order C, B, D (so that B's page lies between C's and D's
// among the pages made), then B in front and deleted: only C, which takes its place,
// shows; no other page shows in between, nor makes its view.
TEST_F(AddDelete, DeletingTheNoteInFrontShowsOnlyTheNoteThatTakesItsPlace) {
    for (const char* n : {"a", "b", "c", "d"}) writeAll(path(QString(n) + ".txt"), QByteArray("note ") + n + "\n");
    writeAll(registry(), (sectionText("A", 1, path("a.txt")) + sectionText("B", 1, path("b.txt")) +
                          sectionText("C", 1, path("c.txt")) + sectionText("D", 1, path("d.txt")))
                             .toUtf8());
    startNotes(/*expanded=*/true);
    for (int i : {2, 1, 3, 1}) showTab(i);
    ShowCounter counter;
    for (PageInfo* e : form->NoteList) e->Sheet->installEventFilter(&counter);
    QWidget* c = form->NoteList[2]->Sheet;
    QWidget* d = form->NoteList[3]->Sheet;

    prompts.answerOk(true);
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    expectNotes({"A", "C", "D"});
    EXPECT_EQ(form->Pages->currentIndex(), 1);
    EXPECT_EQ(form->Pages->currentWidget(), c);
    EXPECT_EQ(counter.shows.value(c), 1);
    EXPECT_EQ(counter.shows.value(d), 0) << "another note's page showed on the way";
    EXPECT_EQ(counter.shows.size(), 1);
}

// A page destroyed by something else than 刪除 takes neither its tab nor its note: tab i
// is still record i, and the note gets a new page, read from its file, when it shows.
TEST_F(AddDelete, APageDestroyedElsewhereLeavesItsTabAndNote) {
    writeThreeNotes(false);
    startNotes(/*expanded=*/true);
    for (int i : {1, 2, 0}) showTab(i);
    delete form->NoteList[1]->Sheet;
    ASSERT_EQ(form->Pages->count(), 3);
    ASSERT_EQ(form->NoteList.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->Pages->tabText(i), noteName(form->NoteList[i])) << i;
    EXPECT_EQ(form->NoteList[1]->Memo, nullptr);

    // Back to B by the keys on the tab row.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Pages->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->Pages->tabBar(), Qt::Key_Right);
    ASSERT_EQ(form->Pages->currentIndex(), 1);
    PageInfo* b = form->NoteList[1];
    ASSERT_NE(b->Memo, nullptr);
    EXPECT_EQ(b->Memo->toPlainText(), "note b\n");
    EXPECT_TRUE(b->Memo->isVisible());
    expectNotes({"A", "B", "C"});
    form->close();
    EXPECT_EQ(readAll(path("b.txt")), "note b\n");
}

TEST_F(AddDelete, DeletingTheOnlyNoteLeavesNoTabs) {
    writeAll(path("a.txt"), "note a\n");
    writeAll(registry(), sectionText("A", 1, path("a.txt")).toUtf8());
    startNotes(/*expanded=*/true);
    prompts.answerOk(true);
    form->Button4Click();
    expectNotes({});
    EXPECT_EQ(form->Pages->currentIndex(), -1);
    EXPECT_EQ(readAll(registry()), "");
    EXPECT_EQ(readAll(path("a.txt")), "note a\n");
}

TEST_F(AddDelete, ANoteWhoseFileChangedElsewhereAsksBeforeItsEditsAreLost) {
    writeThreeNotes(false);
    startNotes(/*expanded=*/true);
    typeInto(form->NoteList[0], "mine\n");
    form->NoteList[0]->conflict = true;  // the user kept both when the file changed
    writeAll(path("a.txt"), "theirs\n");

    prompts.answerOk(true);   // delete?
    prompts.answerOk(false);  // keep both? not now
    form->Button4Click();
    EXPECT_EQ(prompts.count("ask"), 2);
    ASSERT_EQ(form->NoteList.size(), 3);
    EXPECT_EQ(noteName(form->NoteList[0]), "A");
    EXPECT_EQ(form->Pages->tabText(0), "A *");  // marked: its edits are not in its file
    EXPECT_EQ(readAll(registry()), registryBefore);
    EXPECT_EQ(readAll(path("a.txt")), "theirs\n");

    // Deleted with both texts kept: the other program's beside the note, the note's in its file.
    prompts.answerOk(true);
    prompts.answerOk(true);
    form->Button4Click();
    expectNotes({"B", "C"});
    const QStringList copies = conflictCopies(dir.path(), "a");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(path(copies.first())), "theirs\n");
    EXPECT_EQ(readAll(path("a.txt")), "note a\nmine\n");
    ASSERT_EQ(prompts.count("message"), 1);
    EXPECT_TRUE(prompts.texts("message").first().contains(copies.first()));
}

}  // namespace
