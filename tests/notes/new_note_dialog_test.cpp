// The new-note dialog against a real registry file: every branch of "確定", the close
// confirmation, the names the registry cannot keep, and what carries over between showings.
#include "platform/Prompts.h"
#include "app/Unit1.h"
#include "notes/Unit3.h"
#include "support/Fixture.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <sys/stat.h>

namespace {

// The confirmation is compared with both strings in full, so a change of its wording in the dialog
// has to be made here as well.
const QString kConfirmText = QStringLiteral("您尚未選擇路徑(網址)，您確定要關閉?");
const QString kConfirmCaption = QStringLiteral("關閉新增視窗");

// The three sources are two radio groups on screen: NewFile is the first item of the first group,
// while OpenFile and Url share its second item and differ in the second group.
enum class Source { NewFile, OpenFile, Url };

// Answers are queued in prompts before a button is pressed, the press runs the whole exchange
// before it returns, and prompts.log then tells what was asked and in which order. The dialog's
// result is read from two places: the Pending fields of form and the bytes of the registry file.
class NewNoteDialog : public NotesFixture {
protected:
    // Filled by startWithOneNote alone; a test that calls start() itself has to take its own copy.
    // Tests compare the whole file with these bytes plus the expected sections, so a rewrite of
    // the existing note's section fails them too.
    QByteArray registryBefore;

    // One note already on screen, bound to a real file.
    void startWithOneNote() {
        // The note's file and the registry have to be written before start(), which reads them.
        // Without old.txt the start would report an error, and the check for an empty log below
        // would fail.
        writeAll(path("old.txt"), "old note\n");
        writeAll(registry(), QString("[Old]\nComponent=1\nFileName=%1\n").arg(path("old.txt")).toUtf8());
        start();
        ASSERT_TRUE(prompts.log.empty());
        registryBefore = readAll(registry());
    }

    // A failed ASSERT in a helper returns from the helper alone, so the calling test records the
    // failure and still goes on.
    void show() {
        form3->show();
        ASSERT_TRUE(form3->isVisible());
    }

    // What a user does before pressing "確定": a name, then the radio groups by clicking.
    void describe(const QString& name, Source source) {
        // The name is set directly, but the groups are clicked, because the click on the first
        // group is what enables or disables the second.
        form3->Edit1->setText(name);
        if (source == Source::NewFile) {
            form3->RGroup1Item0->click();
        } else {
            // This click has to come first: the second group is disabled while the first stands on
            // its first item, and a click on a disabled button does nothing.
            form3->RGroup1Item1->click();
            (source == Source::Url ? form3->RGroup2Item1 : form3->RGroup2Item0)->click();
        }
    }

    // The kinds come in the order of asking. Comparing them with a one-element list proves both
    // that this prompt came and that no other did.
    QStringList kinds() const {
        QStringList out;
        for (const auto& a : prompts.log) out << a.kind;
        return out;
    }

    // Gives the exact bytes expected for a section: "first", 1 and "first.txt" become
    // "[first]\nComponent=1\nFileName=first.txt\n". The name must hold no marker such as %2, since
    // the arg calls are chained and a later one would fill it.
    QByteArray section(const QString& name, int component, const QString& fileName) const {
        return QString("[%1]\nComponent=%2\nFileName=%3\n").arg(name).arg(component).arg(fileName).toUtf8();
    }
};

// ---------------------------------------------------------------------------
// "確定" with a name and a path: the note's section is appended to the registry.

struct RecordedCase {
    const char* label;
    const char* typedName;
    Source source;
    const char* chosen;  // file under the temp folder, or the text typed into the URL box
    // Counted from 1, as the file dialogs report it: save filter 8 is element 7 of
    // saveFilterList(). The URL rows hold 0, which is not used.
    int filterIndex;
    const char* expectedName;
    const char* expectedPath;  // under the temp folder, as the registry records it (relative to its folder); a URL as typed
    // 1 is expected for a note kept as text and 0 for a web page or URL.
    int component;
};

// For a new file the filter decides what is appended, even to a name that has it already:
// "memo.txt" under filter 1 gives "memo.txt.txt". For an opened file, filters 8 and 9 give
// Component 0 whatever the file is called; under filter 12 the last extension decides, in either
// case of letters, so "x.v2.html" gives 0 and "a.html.bak" gives 1. A dot in a folder's name, or
// one that starts the file's name, does not count as an extension.
const RecordedCase kRecorded[] = {
    {"new file, .txt appended", "memo", Source::NewFile, "memo", 1, "memo", "memo.txt", 1},
    {"new file already .txt gets it again", "memo", Source::NewFile, "memo.txt", 1, "memo", "memo.txt.txt", 1},
    {"new file, other types: nothing appended", "memo", Source::NewFile, "memo.md", 10, "memo", "memo.md", 1},
    {"new file, save filter 8 is the log type", "memo", Source::NewFile, "run", 8, "memo", "run.log", 1},
    {"new file, save filter 9 is the batch type", "memo", Source::NewFile, "run", 9, "memo", "run.bat", 1},
    {"new file named like a web page is text", "memo", Source::NewFile, "page.htm", 10, "memo", "page.htm", 1},
    {"open under the .htm filter", "memo", Source::OpenFile, "plain.txt", 8, "memo", "plain.txt", 0},
    {"open under the .html filter", "memo", Source::OpenFile, "plain.txt", 9, "memo", "plain.txt", 0},
    {"open a.html under all files", "memo", Source::OpenFile, "a.html", 12, "memo", "a.html", 0},
    {"open A.HTM under all files", "memo", Source::OpenFile, "A.HTM", 12, "memo", "A.HTM", 0},
    {"open x.v2.html under all files", "memo", Source::OpenFile, "x.v2.html", 12, "memo", "x.v2.html", 0},
    {"open a page in a dotted folder", "memo", Source::OpenFile, ".dir/a.html", 12, "memo", ".dir/a.html", 0},
    {"open a text file in a dotted folder", "memo", Source::OpenFile, "john.doe/readme", 12, "memo",
     "john.doe/readme", 1},
    {"open a.html.bak", "memo", Source::OpenFile, "a.html.bak", 12, "memo", "a.html.bak", 1},
    {"open a hidden file named .html", "memo", Source::OpenFile, ".html", 12, "memo", ".html", 1},
    {"open under the .txt filter", "memo", Source::OpenFile, "plain.txt", 1, "memo", "plain.txt", 1},
    {"URL with http", "memo", Source::Url, "https://example.com/a", 0, "memo", "https://example.com/a", 0},
    {"URL without http", "memo", Source::Url, "example.com", 0, "memo", "example.com", 0},
    {"name with blanks around it", "  Memo\t ", Source::NewFile, "memo", 1, "Memo", "memo.txt", 1},
    {"name with ideographic spaces around it", "\u3000備忘\u3000", Source::NewFile, "memo", 1, "備忘", "memo.txt", 1},
};

TEST_F(NewNoteDialog, EachWayOfChoosingRecordsTheNoteAtTheEndOfTheRegistry) {
    startWithOneNote();
    QDir(dir.path()).mkpath(".dir");
    QDir(dir.path()).mkpath("john.doe");
    // The files to open share the same content, so a difference in Component can come only from
    // the filter or the name, not from what is inside.
    for (const char* f : {"plain.txt", "a.html", "A.HTM", "x.v2.html", ".dir/a.html", "john.doe/readme",
                          "a.html.bak", ".html"})
        writeAll(path(f), "<p>x</p>\n");
    for (const RecordedCase& c : kRecorded) {
        SCOPED_TRACE(c.label);
        // The rows use the same name again and again. Without the old registry put back, the
        // section from the row before would make the name one in use, and it would be refused.
        writeAll(registry(), registryBefore);
        prompts.log.clear();
        show();
        describe(QString::fromUtf8(c.typedName), c.source);
        const QString chosen = c.source == Source::Url ? QString::fromUtf8(c.chosen) : path(c.chosen);
        // The same file is expected in two forms: PendingPath holds the full path, the registry
        // the path relative to its own folder. For "memo" these are path("memo.txt") and
        // "memo.txt". A URL is the same in both.
        const QString expectedPath =
            c.source == Source::Url ? QString::fromUtf8(c.expectedPath) : path(c.expectedPath);
        switch (c.source) {
        case Source::NewFile: prompts.answerSave(true, chosen, c.filterIndex); break;
        case Source::OpenFile: prompts.answerOpen(true, chosen, c.filterIndex); break;
        case Source::Url: prompts.answerInput(chosen); break;
        }
        form3->Button1->click();

        EXPECT_FALSE(form3->isVisible());
        const char* asked = c.source == Source::NewFile ? "save" : c.source == Source::OpenFile ? "open" : "input";
        EXPECT_EQ(kinds(), QStringList{asked});  // no notice, no confirmation
        EXPECT_EQ(form->PendingName, QString::fromUtf8(c.expectedName));
        EXPECT_EQ(form->PendingPath, expectedPath);
        // This is not the same as Component: a text file that was opened, such as "plain.txt"
        // under filter 1, is recorded with Component=1 but leaves PendingIsText false.
        EXPECT_EQ(form->PendingIsText, c.source == Source::NewFile);
        EXPECT_EQ(readAll(registry()),
                  registryBefore + section(QString::fromUtf8(c.expectedName), c.component, QString::fromUtf8(c.expectedPath)));
    }
}

TEST_F(NewNoteDialog, TheUrlBoxHasItsCaptionPromptAndNoFileDialog) {
    startWithOneNote();
    show();
    describe("web", Source::Url);
    prompts.answerInput("https://example.com/");
    form3->Button1->click();
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].kind, "input");
    EXPECT_EQ(prompts.log[0].caption, QStringLiteral("請輸入網址"));
    EXPECT_EQ(prompts.log[0].text, QStringLiteral("若您的檔案已存在於電腦中，請按取消"));
    EXPECT_FALSE(form3->OpenedAsText);
}

// The registry created by the first note: nothing before the section.
TEST_F(NewNoteDialog, FirstNoteCreatesTheRegistry) {
    start();
    // readAll gives "<missing>" for a file that is not there, so this also checks that the start
    // itself makes no registry.
    ASSERT_EQ(readAll(registry()), "<missing>");
    show();
    describe("first", Source::NewFile);
    prompts.answerSave(true, path("first"), 1);
    form3->Button1->click();
    EXPECT_EQ(readAll(registry()), section("first", 1, "first.txt"));
}

// ---------------------------------------------------------------------------
// Ends without a path: always the close confirmation, and nothing written.

enum class Ending { PressOk, PressCancel, CloseBox, Escape };

struct UnrecordedCase {
    const char* label;
    Ending ending;
    const char* typedName;  // for PressOk
    Source source;
    bool scriptedUrl;       // URL box: false = Cancel (gives the default)
    // Read only when scriptedUrl is true.
    const char* typedUrl;
    const char* notice;     // shown before the confirmation, nullptr for none
};

// An empty name or a cancelled file dialog brings a notice before the confirmation; a URL box that
// is cancelled or left empty goes straight to it. The cancelled rows queue no answer and rely on
// an unanswered prompt counting as cancelled.
const UnrecordedCase kUnrecorded[] = {
    {"empty name", Ending::PressOk, "", Source::NewFile, false, "", "請輸入Note名稱"},
    {"name of blanks only", Ending::PressOk, " \t\u3000 ", Source::NewFile, false, "", "請輸入Note名稱"},
    {"save dialog cancelled", Ending::PressOk, "memo", Source::NewFile, false, "", "請選擇存檔路徑"},
    {"open dialog cancelled", Ending::PressOk, "memo", Source::OpenFile, false, "", "請選擇一個檔案"},
    {"URL box cancelled", Ending::PressOk, "memo", Source::Url, false, "", nullptr},
    {"URL box left empty", Ending::PressOk, "memo", Source::Url, true, "", nullptr},
    {"取消", Ending::PressCancel, "memo", Source::NewFile, false, "", nullptr},
    {"close box", Ending::CloseBox, "memo", Source::NewFile, false, "", nullptr},
    {"Escape", Ending::Escape, "memo", Source::NewFile, false, "", nullptr},
};

TEST_F(NewNoteDialog, WithoutAPathTheConfirmationDecidesAndNothingIsWritten) {
    startWithOneNote();
    for (const UnrecordedCase& c : kUnrecorded) {
        for (const bool confirm : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (confirm ? ", confirmed" : ", not confirmed"));
            prompts.log.clear();
            // The pass before, if not confirmed, left the dialog open. done(0) has to close it
            // without the confirmation: the log is already cleared, so a question here would make
            // two where one is expected below.
            if (form3->isVisible()) form3->done(0);
            show();
            describe(QString::fromUtf8(c.typedName), c.source);
            if (c.scriptedUrl) prompts.answerInput(QString::fromUtf8(c.typedUrl));
            prompts.answerOk(confirm);
            switch (c.ending) {
            case Ending::PressOk: form3->Button1->click(); break;
            case Ending::PressCancel: form3->Button2->click(); break;
            case Ending::CloseBox: form3->close(); break;
            // The key is sent to the name box, where the user would be typing, and has to get from
            // there to the dialog.
            case Ending::Escape: QTest::keyClick(form3->Edit1, Qt::Key_Escape); break;
            }

            QStringList expectedNotices;
            if (c.notice) expectedNotices << QString::fromUtf8(c.notice);
            EXPECT_EQ(prompts.texts("message"), expectedNotices);
            ASSERT_EQ(prompts.count("ask"), 1);
            EXPECT_EQ(prompts.texts("ask").front(), kConfirmText);
            // The last entry in the log is the confirmation, so a notice, where there is one, came
            // before it.
            EXPECT_EQ(prompts.log.back().caption, kConfirmCaption);
            EXPECT_EQ(form3->isVisible(), !confirm);
            EXPECT_TRUE(form->PendingPath.isEmpty());
            // The name is checked only after a confirmed close. When the user goes on with the
            // dialog the name may stay, as NoItemInTheFirstGroupRecordsNothing expects.
            if (confirm) {
                EXPECT_TRUE(form->PendingName.isEmpty());
            }
            EXPECT_EQ(readAll(registry()), registryBefore);
        }
    }
}

TEST_F(NewNoteDialog, AfterAnEmptyNameTheDialogStaysForTheNameAndThenGoesOn) {
    startWithOneNote();
    show();
    describe("", Source::NewFile);
    prompts.answerOk(false);
    form3->Button1->click();
    ASSERT_TRUE(form3->isVisible());
    EXPECT_EQ(form3->focusWidget(), form3->Edit1);
    EXPECT_TRUE(form->PendingPath.isEmpty());

    prompts.log.clear();
    // Only the name is given again. The dialog was not shown anew, so the first group still stands
    // on a new file, and the second press goes on to the save dialog.
    form3->Edit1->setText("later");
    prompts.answerSave(true, path("later"), 1);
    form3->Button1->click();
    EXPECT_FALSE(form3->isVisible());
    EXPECT_EQ(form->PendingName, "later");
    EXPECT_EQ(readAll(registry()), registryBefore + section("later", 1, "later.txt"));
}

// ---------------------------------------------------------------------------
// Names that would share a section: refused on the spot, before any file dialog.

TEST_F(NewNoteDialog, ANameInUseIsRefusedAndLeftSelectedForCorrection) {
    writeAll(path("old.txt"), "old\n");
    writeAll(path("ae.txt"), "ae\n");
    // "Hidden" and "Öde" are bound to no file, so they are no notes on screen, but they
    // are sections.
    writeAll(registry(), QString("[Old]\nComponent=1\nFileName=%1\n"
                                 "[Ärger]\nComponent=1\nFileName=%2\n"
                                 "[Hidden]\nComponent=1\nFileName=\n"
                                 "[Öde]\nFileName=\n")
                             .arg(path("old.txt"), path("ae.txt"))
                             .toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 2);
    // Taken here because startWithOneNote, which fills registryBefore, is not used in this test.
    const QByteArray before = readAll(registry());

    // Names are compared without regard to case, for letters beyond ASCII too, and after the
    // blanks round them are cut. The message quotes the name as typed and trimmed, not as the
    // registry spells it: "  OLD " is told of as "OLD", though the section is "Old".
    const struct {
        const char* typed;
        const char* taken;
    } cases[] = {
        {"Old", "Old"}, {"old", "old"}, {"  OLD ", "OLD"}, {"ärger", "ärger"}, {"HIDDEN", "HIDDEN"}, {"öDE", "öDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.log.clear();
        show();
        describe(QString::fromUtf8(c.typed), Source::NewFile);
        form3->Button1->click();
        // Unlike an empty name, which leads on to the close confirmation, a name in use just keeps
        // the dialog open.
        EXPECT_TRUE(form3->isVisible());
        EXPECT_EQ(kinds(), QStringList{"message"});  // no file dialog, no confirmation
        ASSERT_EQ(prompts.count("message"), 1);
        EXPECT_TRUE(prompts.texts("message").front().contains(QString::fromUtf8(c.taken)));
        EXPECT_EQ(form3->focusWidget(), form3->Edit1);
        // The whole text is selected, blanks included: the box keeps what was typed and is not
        // rewritten with the trimmed name.
        EXPECT_EQ(form3->Edit1->selectedText(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(form->PendingName.isEmpty());
        EXPECT_EQ(readAll(registry()), before);
        form3->done(0);
    }

    // A name that only contains an existing one is fine.
    prompts.log.clear();
    show();
    describe("Older", Source::NewFile);
    prompts.answerSave(true, path("older"), 1);
    form3->Button1->click();
    EXPECT_FALSE(form3->isVisible());
    EXPECT_EQ(readAll(registry()), before + section("Older", 1, "older.txt"));
}

// ---------------------------------------------------------------------------
// The registry cannot be written: the error is shown, the dialog stays, and the next
// close request asks instead of retrying.

class NewNoteDialogRegistry : public NewNoteDialog {
protected:
    // The delay of -1 is the one other tests use to keep notes from being saved on their own.
    void startAt(const QString& registryPath) { start(-1, nullptr, registryPath); }
};

// The paths fail by what stands at them, not by permissions, so the write fails for a privileged
// user too. The missing folder is a failing case only as long as the program does not create it,
// which is checked below.
TEST_F(NewNoteDialogRegistry, AFailedWriteKeepsTheDialogOpenWithNothingRecorded) {
    writeAll(path("plain"), "a regular file\n");
    QDir(dir.path()).mkpath("folder.ini");
    const struct {
        const char* label;
        QString registryPath;
    } cases[] = {
        {"registry under a regular file", path("plain/quorvane.ini")},
        {"registry in a missing folder", path("missing/quorvane.ini")},
        {"registry is a folder", path("folder.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        startAt(c.registryPath);
        // Whatever the start reported about such a registry is dropped, so the one error counted
        // below is that of the write.
        prompts.log.clear();
        show();
        describe("memo", Source::NewFile);
        prompts.answerSave(true, path("memo"), 1);
        form3->Button1->click();
        EXPECT_TRUE(form3->isVisible());
        ASSERT_EQ(prompts.count("error"), 1);
        EXPECT_TRUE(prompts.texts("error").front().contains(c.registryPath));
        // The path has to be empty again after the failure, because the close below is then
        // treated like any other without a path and asks first.
        EXPECT_TRUE(form->PendingPath.isEmpty());
        EXPECT_EQ(readAll(path("plain")), "a regular file\n");
        EXPECT_FALSE(QFileInfo::exists(path("missing")));

        // Giving up now is the ordinary confirmation.
        prompts.answerOk(true);
        form3->close();
        EXPECT_FALSE(form3->isVisible());
        EXPECT_EQ(prompts.count("ask"), 1);
        EXPECT_TRUE(form->PendingName.isEmpty());
        // The dialog sets fields of form, so the windows are let go with form last; the next pass
        // starts all three again on another registry path.
        form3.reset();
        form2.reset();
        form.reset();
    }
}

TEST_F(NewNoteDialog, ANameTheRegistryCannotHoldIsShownAsAnErrorAndNothingIsWritten) {
    startWithOneNote();
    show();
    describe("memo", Source::NewFile);
    // Written as it is, this name would split the section's header over two lines. It replaces the
    // plain name that describe() set.
    form3->Edit1->setText(QString("two") + QChar(0x0a) + "lines");
    if (!form3->Edit1->text().contains(QChar(0x0a))) GTEST_SKIP() << "the name box keeps no line break";
    prompts.answerSave(true, path("memo"), 1);
    form3->Button1->click();
    EXPECT_TRUE(form3->isVisible());
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_EQ(readAll(registry()), registryBefore);
}

// ---------------------------------------------------------------------------
// What each showing resets and what it keeps.

TEST_F(NewNoteDialog, EachShowingStartsFreshButKeepsTheUrlChoiceAndTheFlags) {
    startWithOneNote();
    show();
    describe("web", Source::Url);
    prompts.answerInput("https://example.com/");
    form3->Button1->click();
    ASSERT_FALSE(form3->isVisible());
    ASSERT_FALSE(form->PendingIsText);

    // The URL note leaves this flag false, so it is set by hand here; otherwise the check below
    // could not tell a kept flag from a reset one.
    form3->OpenedAsText = true;  // as a text file opened earlier left it
    show();
    EXPECT_TRUE(form3->Edit1->text().isEmpty());
    EXPECT_TRUE(form->PendingName.isEmpty());
    EXPECT_TRUE(form->PendingPath.isEmpty());
    EXPECT_EQ(form3->RGroup1ItemIndex(), 0);
    EXPECT_FALSE(form3->RGroup2->isEnabled());
    EXPECT_EQ(form3->RGroup2ItemIndex(), 1);  // still on "輸入網址"
    EXPECT_FALSE(form->PendingIsText);        // not reset
    EXPECT_TRUE(form3->OpenedAsText);         // not reset

    // "開啟舊檔" and "確定" go straight to the URL box.
    prompts.log.clear();
    form3->Edit1->setText("web2");
    form3->RGroup1Item1->click();
    EXPECT_TRUE(form3->RGroup2->isEnabled());
    prompts.answerInput("https://example.org/");
    form3->Button1->click();
    EXPECT_EQ(kinds(), QStringList{"input"});
    // Both notes are there, in the order they were added, with their URLs exactly as typed,
    // trailing slash included.
    EXPECT_EQ(readAll(registry()), registryBefore + section("web", 0, "https://example.com/") +
                                       section("web2", 0, "https://example.org/"));
}

TEST_F(NewNoteDialog, TheSecondGroupFollowsTheFirstAndSendsTheFocusToOk) {
    startWithOneNote();
    show();
    form3->RGroup1Item1->click();
    EXPECT_TRUE(form3->RGroup2->isEnabled());
    form3->RGroup2Item1->click();
    EXPECT_EQ(form3->RGroup2ItemIndex(), 1);
    // With the focus on OK, Return presses it at once after the choice.
    EXPECT_EQ(form3->focusWidget(), form3->Button1);
    form3->RGroup1Item0->click();
    EXPECT_FALSE(form3->RGroup2->isEnabled());
    form3->RGroup2Item0->click();  // disabled: no effect
    EXPECT_EQ(form3->RGroup2ItemIndex(), 1);
}

TEST_F(NewNoteDialog, NoItemInTheFirstGroupRecordsNothing) {
    startWithOneNote();
    show();
    form3->Edit1->setText("memo");
    // No click can bring this about, since clicking a radio button checks it, so the state is set
    // from code.
    form3->setRGroup1ItemIndex(-1);
    ASSERT_EQ(form3->RGroup1ItemIndex(), -1);
    prompts.answerOk(false);
    form3->Button1->click();
    EXPECT_EQ(kinds(), QStringList{"ask"});
    // The name was taken over before the question, and since closing was refused it is kept.
    EXPECT_EQ(form->PendingName, "memo");
    EXPECT_TRUE(form3->isVisible());
    EXPECT_EQ(readAll(registry()), registryBefore);
}

TEST_F(NewNoteDialog, EachFileDialogGetsItsOwnListAndKeepsItsLastFilter) {
    startWithOneNote();
    writeAll(path("page.html"), "<p>x</p>");
    std::vector<int> seen;  // the filter each dialog starts on
    // A callback is queued instead of a ready answer because the filter has to be read at the
    // moment the dialog opens, before the choice changes it. file and filter are captured by copy,
    // as they are gone by the time the callback runs.
    auto save = [&](const QString& file, int filter) {
        prompts.saves.push_back([&, file, filter] {
            seen.push_back(form3->SaveDialog.filterIndex);
            return FileChoice{true, file, filter};
        });
    };
    auto open = [&](const QString& file, int filter) {
        prompts.opens.push_back([&, file, filter] {
            seen.push_back(form3->OpenDialog.filterIndex);
            return FileChoice{true, file, filter};
        });
    };

    show();
    describe("a", Source::NewFile);
    save(path("a"), 10);
    form3->Button1->click();
    show();
    describe("b", Source::OpenFile);
    open(path("page.html"), 9);
    form3->Button1->click();
    show();
    describe("c", Source::NewFile);
    save(path("c"), 3);
    form3->Button1->click();
    show();
    describe("d", Source::OpenFile);
    open(path("page.html"), 12);
    form3->Button1->click();
    // The save dialog starts on 1 and is left on 10, the open dialog starts on 1 and is left on 9;
    // the third showing then starts on 10 and the fourth on 9. One index shared by both would give
    // 1, 10, 9, 3.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 10, 9}));

    const QStringList saveList = TForm3::saveFilterList();
    const QStringList openList = TForm3::openFilterList();
    ASSERT_EQ(saveList.size(), 10);
    ASSERT_EQ(openList.size(), 12);
    EXPECT_EQ(saveList[0], QStringLiteral("純文字檔(*.txt)|*.txt;*.Txt;*.TXT"));
    EXPECT_EQ(saveList[7], QStringLiteral("記錄檔(*.log)|*.log;*.Log;*.LOG"));
    EXPECT_EQ(saveList[9], QStringLiteral("其他檔案類型(*.*)|*.*"));
    EXPECT_EQ(openList[7], QStringLiteral("網頁檔(*.htm)|*.htm;*.Htm;*.HTM"));
    EXPECT_EQ(openList[8], QStringLiteral("網頁檔(*.html)|*.html;*.Html;*.HTML"));
    EXPECT_EQ(openList[11], QStringLiteral("所有檔型類型(*.*，不可開啟網頁檔)|*.*"));
    for (const auto& a : prompts.log) {
        if (a.kind == "save" || a.kind == "open") {
            EXPECT_EQ(a.filters, a.kind == "save" ? saveList : openList) << a.kind.toStdString();
        }
    }
    // Filter 10 appends nothing to "a" and filter 3 makes "c" into "c.asm". page.html gets
    // Component 0 both times, first by filter 9 and then, under filter 12, by its extension.
    EXPECT_EQ(readAll(registry()), registryBefore + section("a", 1, "a") + section("b", 0, "page.html") +
                                       section("c", 1, "c.asm") + section("d", 0, "page.html"));
}

// ---------------------------------------------------------------------------
// The layout.

TEST_F(NewNoteDialog, LayoutHasTheControlsCaptionsAndTabOrder) {
    start();
    EXPECT_EQ(form3->windowTitle(), "Form3");
    EXPECT_EQ(form3->size(), QSize(233, 186));
    const struct {
        QWidget* widget;
        const char* name;
        QRect geometry;
        const char* text;
    } controls[] = {
        {form3->Edit1, "Edit1", {120, 8, 97, 21}, ""},
        {form3->Button1, "Button1", {8, 120, 97, 25}, "確定"},
        {form3->Button2, "Button2", {120, 120, 97, 25}, "取消"},
        {form3->RGroup1, "RGroup1", {8, 40, 97, 65}, ""},
        {form3->RGroup2, "RGroup2", {120, 40, 97, 65}, ""},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        EXPECT_EQ(c.widget->objectName(), c.name);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        if (auto* b = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
            // In a dialog a push button is autoDefault unless told otherwise, and Return in the
            // name box would then press one. EnterPressesOnlyTheButtonThatHasTheFocus depends on
            // both flags being off.
            EXPECT_FALSE(b->isDefault());
            EXPECT_FALSE(b->autoDefault());
        }
        if (auto* g = qobject_cast<QGroupBox*>(c.widget)) {
            EXPECT_TRUE(g->title().isEmpty());
        }
    }
    // The label sits left of the box with 10 pixels between.
    EXPECT_EQ(form3->Edit1Label->text(), QStringLiteral("請輸入Note名稱：  "));
    EXPECT_EQ(form3->Edit1Label->buddy(), form3->Edit1);
    // QRect::right() is the last pixel inside, hence the 1: with the box at 120 the label's
    // right() has to be 109, as 109 + 1 + 10 = 120.
    EXPECT_EQ(form3->Edit1Label->geometry().right() + 1 + 10, form3->Edit1->x());
    EXPECT_EQ(form3->RGroup1Item0->text(), QStringLiteral("新增檔案"));
    EXPECT_EQ(form3->RGroup1Item1->text(), QStringLiteral("開啟舊檔"));
    EXPECT_EQ(form3->RGroup2Item0->text(), QStringLiteral("開啟舊檔"));
    EXPECT_EQ(form3->RGroup2Item1->text(), QStringLiteral("輸入網址"));
    EXPECT_EQ(form3->RGroup1ItemIndex(), 0);
    EXPECT_EQ(form3->RGroup2ItemIndex(), 0);
    EXPECT_FALSE(form3->RGroup2->isEnabled());

    // Tab order: name box, 確定, 取消, then the groups.
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it is back at the name box. Widgets that
    // Tab does not stop at are passed over; the second group's items count although they are
    // disabled, since the focus policy does not depend on that.
    QWidget* w = form3->Edit1;
    do {
        if (w->focusPolicy() & Qt::TabFocus) chain << w;
        w = w->nextInFocusChain();
    } while (w != form3->Edit1);
    const QList<QWidget*> expected = {form3->Edit1,        form3->Button1,      form3->Button2,     form3->RGroup1Item0,
                                      form3->RGroup1Item1, form3->RGroup2Item0, form3->RGroup2Item1};
    EXPECT_EQ(chain, expected);
}

TEST_F(NewNoteDialog, EnterPressesOnlyTheButtonThatHasTheFocus) {
    startWithOneNote();
    show();
    form3->Edit1->setText("memo");
    // The name box has the key here, so nothing may happen, not even the notice or file dialog
    // that OK would bring.
    QTest::keyClick(form3->Edit1, Qt::Key_Return);
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_TRUE(form3->isVisible());

    form3->Button2->setFocus();
    prompts.answerOk(true);
    QTest::keyClick(form3->Button2, Qt::Key_Return);
    EXPECT_EQ(kinds(), QStringList{"ask"});  // "取消": the confirmation
    EXPECT_FALSE(form3->isVisible());
}

TEST_F(NewNoteDialog, ShowsCentredOnTheScreen) {
    start();
    // Moved to the corner first, so that the centred position can only come from the showing.
    form3->move(0, 0);
    show();
    const QRect area = form->screen()->availableGeometry();
    const QPoint centre = form3->frameGeometry().center();
    // One pixel is allowed because the centre of a rectangle with an even side is rounded to a
    // whole pixel.
    EXPECT_LE(std::abs(centre.x() - area.center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - area.center().y()), 1);
}

}  // namespace
