// Start-up and exit against a real registry file and real note files.
#include "app/Prompts.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "app/UserError.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "notes/WebView.h"
#include "support/Fixture.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

QString memoText(const PageInfo* e) { return memoOf(e)->toPlainText(); }

class StartExit : public NotesFixture {
protected:
    // A (text), B (a web note on a local page), C (text), as a user's registry holds them.
    void writeThreeNotes() {
        writeAll(path("a.txt"), "first line\r\nsecond line\r\n");
        writeAll(path("b.html"), "<html><body><p>web note</p></body></html>");
        writeAll(path("c.txt"), "unedited\nnote");
        writeAll(registry(), QString("[A]\r\nComponent=1\r\nFileName=%1\r\n"
                                     "[B]\r\nComponent=0\r\nFileName=%2\r\n"
                                     "[C]\r\nFileName=%3\r\n")
                                 .arg(path("a.txt"), path("b.html"), path("c.txt"))
                                 .toUtf8());
    }
    void typeInto(PageInfo* e, const QString& text) {
        QTextCursor c = memoOf(e)->textCursor();
        c.movePosition(QTextCursor::End);
        memoOf(e)->setTextCursor(c);
        memoOf(e)->insertPlainText(text);
    }
};

TEST_F(StartExit, ThreeNotesShowAsTabsInRegistryOrder) {
    writeThreeNotes();
    start();
    ASSERT_EQ(form->Pages->count(), 3);
    ASSERT_EQ(form->NoteList.size(), 3);
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->Pages->tabText(i), names[i]);
        QWidget* page = form->Pages->widget(i);
        EXPECT_EQ(form->NoteList[i]->Sheet, page);
        EXPECT_EQ(noteName(form->NoteList[i]), names[i]);
    }
    EXPECT_TRUE(form->NoteList[0]->IsText);
    // Only the tab in front has its memo; the others are made when they are shown.
    EXPECT_NE(form->NoteList[0]->Memo, nullptr);
    EXPECT_EQ(form->NoteList[2]->Memo, nullptr);
    EXPECT_EQ(memoText(form->NoteList[0]), "first line\nsecond line\n");
    EXPECT_FALSE(form->NoteList[1]->IsText);
    EXPECT_EQ(form->NoteList[1]->FileName, path("b.html"));
    EXPECT_EQ(memoOf(form->NoteList[1]), nullptr);
    // A web view is made only when its tab is shown in the open strip.
    EXPECT_EQ(form->NoteList[1]->Browser, nullptr);
    EXPECT_TRUE(form->NoteList[2]->IsText);  // no "Component": a text note
    form->Pages->setCurrentIndex(2);
    EXPECT_NE(form->NoteList[2]->Memo, nullptr);
    EXPECT_EQ(form->NoteList[2]->Memo->toPlainText(), "unedited\nnote");
    EXPECT_FALSE(textnote::isEdited(*form->NoteList[2]));
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(StartExit, CloseWritesOnlyTheEditedNoteAndKeepsItsLineBreaks) {
    writeThreeNotes();
    const QByteArray regBefore = readAll(registry());
    start();
    typeInto(form->NoteList[0], "typed\n");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->closedCleanly());
    EXPECT_EQ(readAll(path("a.txt")), "first line\r\nsecond line\r\ntyped\r\n");
    EXPECT_EQ(readAll(path("b.html")), "<html><body><p>web note</p></body></html>");
    EXPECT_EQ(readAll(path("c.txt")), "unedited\nnote");
    EXPECT_EQ(readAll(registry()), regBefore);
    EXPECT_TRUE(form->NoteList.isEmpty());
}

TEST_F(StartExit, UneditedNoteNeverOverwritesAnEditedOneOnTheSameFile) {
    writeAll(path("shared.txt"), "old");
    writeAll(registry(), QString("[Left]\nFileName=%1\n[Right]\nFileName=%1\n").arg(path("shared.txt")).toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 2);
    typeOver(memoOf(form->NoteList[1]), "new from the right tab");
    form->close();
    EXPECT_EQ(readAll(path("shared.txt")), "new from the right tab");
}

struct ComponentCase {
    const char* value;  // nullptr: no key at all
    bool isText;
};

TEST_F(StartExit, ComponentValueDecidesTheKind) {
    const ComponentCase cases[] = {{"0", false}, {"1", true}, {nullptr, true}, {"2", true},
                                   {"abc", true}, {"", true}, {"0x0", false}, {" 0 ", false}};
    QByteArray reg;
    int i = 0;
    for (const ComponentCase& c : cases) {
        writeAll(path(QString("n%1.txt").arg(i)), "x");
        reg += QString("[N%1]\n").arg(i).toUtf8();
        if (c.value) reg += QByteArray("Component=") + c.value + "\n";
        reg += QString("FileName=%1\n").arg(path(QString("n%1.txt").arg(i))).toUtf8();
        ++i;
    }
    writeAll(registry(), reg);
    start();
    ASSERT_EQ(form->NoteList.size(), int(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(form->NoteList[int(k)]->IsText, cases[k].isText) << "Component=" << (cases[k].value ? cases[k].value : "(none)");
}

TEST_F(StartExit, SectionsWithoutAFileGiveNoNote) {
    writeAll(path("ok.txt"), "ok");
    writeAll(registry(), QString("before=header\n[NoFile]\nComponent=1\n[Empty]\nFileName=\n[]\nFileName=%1\n"
                                 "[Ok]\nFileName=%1\n[ok]\nFileName=/elsewhere\n")
                             .arg(path("ok.txt"))
                             .toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 1);  // the second "ok" is the same section, letter case aside
    EXPECT_EQ(noteName(form->NoteList[0]), "Ok");
    EXPECT_EQ(memoText(form->NoteList[0]), "ok");
}

TEST_F(StartExit, UnreadableNotesKeepTheirTabsReadOnlyAndAreNeverWritten) {
    writeAll(path("good.txt"), "good");
    QByteArray binary("bin\xff\xfe\0ary", 10);
    writeAll(path("binary.txt"), binary);
    QDir().mkdir(path("folder"));
    writeAll(registry(), QString("[Missing]\nFileName=%1\n[Good]\nFileName=%2\n[Binary]\nFileName=%3\n"
                                 "[Folder]\nFileName=%4\n[Device]\nFileName=/dev/zero\n")
                             .arg(path("missing.txt"), path("good.txt"), path("binary.txt"), path("folder"))
                             .toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 5);
    // The note in front is read at the start and its trouble said at once; each other
    // one when its tab is first shown, naming its file.
    ASSERT_EQ(prompts.count("error"), 1);
    EXPECT_TRUE(prompts.texts("error").first().contains("missing.txt"));
    for (int i : {2, 3, 4}) {
        form->Pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(prompts.count("error"), 4);
    const QString shown = prompts.texts("error").join('\n');
    for (const char* f : {"missing.txt", "binary.txt", "folder", "/dev/zero"}) EXPECT_TRUE(shown.contains(f)) << f;
    for (int i : {0, 2, 3, 4}) {
        EXPECT_TRUE(memoOf(form->NoteList[i])->isReadOnly()) << i;
        EXPECT_TRUE(form->NoteList[i]->writeProtected) << i;
    }
    EXPECT_FALSE(memoOf(form->NoteList[0])->placeholderText().isEmpty());
    EXPECT_FALSE(memoOf(form->NoteList[1])->isReadOnly());
    // Even text put into them by a program never reaches the files.
    typeOver(memoOf(form->NoteList[0]), "replacement");
    typeOver(memoOf(form->NoteList[2]), "replacement");
    form->close();
    EXPECT_FALSE(QFile::exists(path("missing.txt")));
    EXPECT_EQ(readAll(path("binary.txt")), binary);
    EXPECT_EQ(readAll(path("good.txt")), "good");
}

TEST_F(StartExit, NoRegistryMeansNoNotesAndNoFileMade) {
    start();
    EXPECT_EQ(form->Pages->count(), 0);
    form->close();
    EXPECT_FALSE(QFile::exists(registry()));
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(StartExit, FailedWriteAtExitAsksAndCancelKeepsEverything) {
    writeAll(path("a.txt"), "a");
    // Its folder disappears under the note: the write cannot succeed, even as root.
    QDir().mkdir(path("gone"));
    writeAll(path("gone/b.txt"), "b");
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n").arg(path("a.txt"), path("gone/b.txt")).toUtf8());
    start();
    typeOver(memoOf(form->NoteList[0]), "a edited");
    typeOver(memoOf(form->NoteList[1]), "b edited");
    QDir(path("gone")).removeRecursively();

    prompts.answerOk(false);
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->closedCleanly());
    ASSERT_EQ(prompts.count("ask"), 1);
    EXPECT_TRUE(prompts.texts("ask").first().contains("gone/b.txt"));
    EXPECT_FALSE(prompts.texts("ask").first().contains("a.txt"));
    EXPECT_EQ(readAll(path("a.txt")), "a edited");  // what could be written, was
    ASSERT_EQ(form->NoteList.size(), 2);
    EXPECT_EQ(memoOf(form->NoteList[1])->toPlainText(), "b edited");

    prompts.answerOk(true);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->closedCleanly());
}

TEST_F(StartExit, RegistryThatCannotBeReadIsReportedAndLeftAlone) {
    QDir().mkdir(registry());  // a folder where the file should be
    start();
    EXPECT_EQ(form->NoteList.size(), 0);
    EXPECT_EQ(prompts.count("error"), 1);
    EXPECT_THROW(registry::writeNote(registry(), "X", true, "/tmp/x"), UserError);
}

TEST(RegistryPath, BesideTheProgramOrInTheConfigFolder) {
    QTemporaryDir dir;
    EXPECT_EQ(defaultRegistryPath(dir.path() + "/quorvane"), dir.path() + "/quorvane.ini");
    EXPECT_EQ(defaultRegistryPath(dir.path() + "/quorvane.bin"), dir.path() + "/quorvane.ini");
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    EXPECT_EQ(defaultRegistryPath("/nonexistent/bin/quorvane"), dir.path() + "/config/quorvane/quorvane.ini");
    EXPECT_TRUE(QDir(dir.path() + "/config/quorvane").exists());
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    QTemporaryDir runtime;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    SingleInstance first(QStringLiteral("QuorvaneTest")), second(QStringLiteral("QuorvaneTest"));
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    // The second copy's request reaches the first, which opens its strip.
    int shown = 0;
    QObject::connect(&first, &SingleInstance::anotherStart, [&] { ++shown; });
    first.listen();
    EXPECT_TRUE(QFileInfo(first.socketPath()).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
                !(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther)));
    EXPECT_TRUE(second.askRunningCopyToShow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 3000));
    first.release();
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    EXPECT_FALSE(second.askRunningCopyToShow());  // nobody listens any more
    EXPECT_TRUE(second.acquire());
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST(SessionPlatform, WaylandSessionsRunThroughXWayland) {
    struct Case {
        const char *chosen, *session, *display, *expected;
    } cases[] = {
        {"", "wayland", ":0", "xcb"},   {"", "Wayland", ":1", "xcb"},        {"wayland", "wayland", ":0", ""},
        {"", "x11", ":0", ""},          {"", "wayland", "", ""},             {"offscreen", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseQtPlatform(c.chosen, c.session, c.display), QByteArray(c.expected))
            << c.chosen << "/" << c.session << "/" << c.display;
}

class Window : public NotesFixture {};

TEST_F(Window, ExitItemAndXTakeTheSameWayOut) {
    for (int way = 0; way < 2; ++way) {
        writeAll(path("a.txt"), "a");
        writeAll(registry(), QString("[A]\nFileName=%1\n").arg(path("a.txt")).toUtf8());
        start();
        typeOver(memoOf(form->NoteList[0]), way == 0 ? "by the menu" : "by X");
        bool released = false;
        form->setAfterClose([&] { released = true; });
        if (way == 0)
            form->N1->trigger();
        else
            form->Button1->click();
        EXPECT_TRUE(form->closedCleanly());
        EXPECT_TRUE(released);
        EXPECT_EQ(readAll(path("a.txt")), way == 0 ? "by the menu" : "by X");
        TearDown();
    }
}

TEST_F(Window, PopupMenuHoldsTheFourteenItems) {
    start();
    QMenu* m = form->PopupMenu;
    const QList<QAction*> top = m->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), "時間提示1");
    EXPECT_EQ(top[1]->text(), "時間提示2");
    EXPECT_EQ(top[2]->text(), "增加時間提示");
    EXPECT_EQ(top[3]->text(), "離開");
    const QStringList sub{"十五分鐘", "三十分鐘", "一小時", "兩小時", "自訂"};
    for (int s : {0, 1}) {
        ASSERT_NE(top[s]->menu(), nullptr);
        QStringList got;
        for (QAction* a : top[s]->menu()->actions()) got << a->text();
        EXPECT_EQ(got, sub);
    }
    EXPECT_EQ(form->N1->text(), "離開");
    EXPECT_EQ(form->N11, top[0]->menu());
}

TEST_F(Window, StartsAsTranslucentTabAtTheRightEdge) {
    start();
    const QRect screen = form->primaryScreenRect();
    EXPECT_EQ(form->geometry(), QRect(screen.right() + 1 - 100, screen.top() + 25, 100, 50));
    EXPECT_TRUE(form->dock.alphaBlend);
    EXPECT_NEAR(form->windowOpacity(), 175 / 255.0, 0.01);
    EXPECT_EQ(form->Button1->pos(), QPoint(87, 0));
    EXPECT_EQ(form->Button2->width(), 87);
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    // The outline is a rounded rectangle: its corners are cut.
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(form->mask().contains(QPoint(50, 25)));
    EXPECT_TRUE(form->mask().contains(QPoint(15, 0)));
}

TEST_F(Window, HoverOpensAndMarginClosesAndChildMovesDoNotCount) {
    start();
    form->show();
    const int right = form->geometry().right();
    // A move over the "新增" button belongs to the button, whatever its coordinates.
    QMouseEvent overButton(QEvent::MouseMove, QPointF(10, 5), QPointF(10, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->Button3, &overButton);
    EXPECT_TRUE(form->dock.alphaBlend);
    QTest::mouseMove(form.get(), QPoint(6, 20));  // bare surface, inside the band
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_EQ(form->size(), QSize(275, 435));
    EXPECT_EQ(form->geometry().right(), right);
    EXPECT_EQ(form->windowOpacity(), 1.0);
    EXPECT_FALSE(form->mask().contains(QPoint(274, 434)));
    EXPECT_TRUE(form->mask().contains(QPoint(200, 434)));
    QTest::mouseMove(form.get(), QPoint(273, 100));  // the free columns beside the tabs
    EXPECT_TRUE(form->dock.alphaBlend);
    EXPECT_EQ(form->size(), QSize(100, 50));
    EXPECT_EQ(form->geometry().right(), right);
}

}  // namespace
