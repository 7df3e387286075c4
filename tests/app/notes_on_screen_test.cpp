// Start-up and exit against a real registry file and real note files.
#include "platform/Prompts.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "platform/UserError.h"
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "platform/WebView.h"
#include "support/Fixture.h"

#include <QAction>
#include <QLibrary>
#include <QRegularExpression>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <future>

namespace {

// For a text note whose memo has been made. memoOf gives null for a web note, and the null would
// be dereferenced here.
QString memoText(const PageInfo* e) { return memoOf(e)->toPlainText(); }

// The files and the registry have to be written before start(), because the form takes its notes
// from the registry at that point. What the files hold after close() is then compared byte by
// byte.
class StartExit : public NotesFixture {
protected:
    // A (text), B (a web note on a local page), C (text), as a user's registry holds them.
    void writeThreeNotes() {
        // The three files differ in their line ends: a.txt uses CRLF and ends with one, c.txt uses
        // a bare LF and has no final line break. A save that normalised either would show up in
        // the comparisons.
        writeAll(path("a.txt"), "first line\r\nsecond line\r\n");
        writeAll(path("b.html"), "<html><body><p>web note</p></body></html>");
        writeAll(path("c.txt"), "unedited\nnote");
        // C has no Component key, so a missing key is covered along with 1 and 0.
        writeAll(registry(), QString("[A]\r\nComponent=1\r\nFileName=%1\r\n"
                                     "[B]\r\nComponent=0\r\nFileName=%2\r\n"
                                     "[C]\r\nFileName=%3\r\n")
                                 .arg(path("a.txt"), path("b.html"), path("c.txt"))
                                 .toUtf8());
    }
    // Adds to the end of the memo and keeps what is there, where typeOver replaces it.
    void typeInto(PageInfo* e, const QString& text) {
        QTextCursor c = memoOf(e)->textCursor();
        // textCursor() returns a copy. Moving it changes nothing in the memo until setTextCursor
        // hands it back, and insertPlainText writes at the memo's own cursor.
        c.movePosition(QTextCursor::End);
        memoOf(e)->setTextCursor(c);
        memoOf(e)->insertPlainText(text);
    }
};

// Page i, NoteList[i] and the i-th section of the registry are the same note. Other tests here
// rely on this when they use one index for both the tab and the record.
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
    // The CRLF of a.txt shows as a plain \n in the memo. The file's own line ends come back only
    // when the note is saved.
    EXPECT_EQ(memoText(form->NoteList[0]), "first line\nsecond line\n");
    EXPECT_FALSE(form->NoteList[1]->IsText);
    EXPECT_EQ(form->NoteList[1]->FileName, path("b.html"));
    // Null marks a web note here, so code that walks all the notes must check before it uses the
    // result.
    EXPECT_EQ(memoOf(form->NoteList[1]), nullptr);
    // A web view is made only when its tab is shown in the open strip.
    EXPECT_EQ(form->NoteList[1]->Browser, nullptr);
    EXPECT_TRUE(form->NoteList[2]->IsText);  // no "Component": a text note
    // Changing the tab makes the memo within this call; no events are processed before the next
    // line looks for it.
    form->Pages->setCurrentIndex(2);
    EXPECT_NE(form->NoteList[2]->Memo, nullptr);
    EXPECT_EQ(form->NoteList[2]->Memo->toPlainText(), "unedited\nnote");
    // Filling the memo from the file must not count as an edit, or merely looking at a note would
    // make close() rewrite it.
    EXPECT_FALSE(textnote::isEdited(*form->NoteList[2]));
    EXPECT_TRUE(prompts.log.empty());
}

// Of three notes only A is changed, so b.html, c.txt and the registry must come out with the very
// bytes they had.
TEST_F(StartExit, CloseWritesOnlyTheEditedNoteAndKeepsItsLineBreaks) {
    writeThreeNotes();
    const QByteArray regBefore = readAll(registry());
    start();
    typeInto(form->NoteList[0], "typed\n");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->closedCleanly());
    // The typed \n is saved as \r\n because the file already used CRLF. The lines that were there
    // are neither doubled nor converted.
    EXPECT_EQ(readAll(path("a.txt")), "first line\r\nsecond line\r\ntyped\r\n");
    EXPECT_EQ(readAll(path("b.html")), "<html><body><p>web note</p></body></html>");
    EXPECT_EQ(readAll(path("c.txt")), "unedited\nnote");
    EXPECT_EQ(readAll(registry()), regBefore);
    // The form object outlives close(), but its notes do not: a record taken from NoteList earlier
    // must not be used after this.
    EXPECT_TRUE(form->NoteList.isEmpty());
}

// Two tabs hold their own copies of one file. Left still has "old" when the form closes, so a
// close that saved every memo could put that over the text typed in Right.
TEST_F(StartExit, UneditedNoteNeverOverwritesAnEditedOneOnTheSameFile) {
    writeAll(path("shared.txt"), "old");
    // arg() fills every %1 at once, so both sections get the same path.
    writeAll(registry(), QString("[Left]\nFileName=%1\n[Right]\nFileName=%1\n").arg(path("shared.txt")).toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 2);
    // Right is not the tab in front, so showTab brings it up first and its memo exists to be typed
    // into.
    typeOver(memoOf(showTab(1)), "new from the right tab");
    form->close();
    EXPECT_EQ(readAll(path("shared.txt")), "new from the right tab");
}

// One value of the Component key and the kind of note it must give; isText false means a web note.
struct ComponentCase {
    const char* value;  // nullptr: no key at all
    bool isText;
};

TEST_F(StartExit, ComponentValueDecidesTheKind) {
    // A value that reads as the number zero gives a web note: "0", "0x0" and " 0 " with blanks
    // round it. Another number, a word, an empty value or no key at all gives a text note.
    const ComponentCase cases[] = {{"0", false}, {"1", true}, {nullptr, true}, {"2", true},
                                   {"abc", true}, {"", true}, {"0x0", false}, {" 0 ", false}};
    QByteArray reg;
    int i = 0;
    for (const ComponentCase& c : cases) {
        // Each case has a file of its own, so the note count checked below can equal the number of
        // cases.
        writeAll(path(QString("n%1.txt").arg(i)), "x");
        reg += QString("[N%1]\n").arg(i).toUtf8();
        // The empty value still writes the line "Component=", which keeps a key without a value
        // apart from a key that is not there.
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

// Passed over without a message or a crash: a line before the first section, a section with no
// FileName, one with an empty FileName, and one whose name is empty although its file exists.
TEST_F(StartExit, SectionsWithoutAFileGiveNoNote) {
    writeAll(path("ok.txt"), "ok");
    writeAll(registry(), QString("before=header\n[NoFile]\nComponent=1\n[Empty]\nFileName=\n[]\nFileName=%1\n"
                                 "[Ok]\nFileName=%1\n[ok]\nFileName=/elsewhere\n")
                             .arg(path("ok.txt"))
                             .toUtf8());
    start();
    ASSERT_EQ(form->NoteList.size(), 1);  // the second "ok" is the same section, letter case aside
    EXPECT_EQ(noteName(form->NoteList[0]), "Ok");
    // The text comes from ok.txt, so the first section's FileName stands and /elsewhere from the
    // repeated section does not replace it.
    EXPECT_EQ(memoText(form->NoteList[0]), "ok");
}

// Four ways for a read to fail: no file, bytes that are not text, a folder, and a device that
// gives zero bytes without end. A reader that waited for the end of /dev/zero would never return.
TEST_F(StartExit, UnreadableNotesKeepTheirTabsReadOnlyAndAreNeverWritten) {
    writeAll(path("good.txt"), "good");
    // The length is passed because the data holds a NUL, where the constructor would otherwise
    // stop. The 10 bytes are the nine spelled out and the literal's own closing NUL.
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
    // Tab 1, the readable note, is left out, so the count below is one error from the start and
    // three from these tabs.
    for (int i : {2, 3, 4}) {
        form->Pages->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(prompts.count("error"), 4);
    const QString shown = prompts.texts("error").join('\n');
    for (const char* f : {"missing.txt", "binary.txt", "folder", "/dev/zero"}) EXPECT_TRUE(shown.contains(f)) << f;
    // showTab goes back to tabs that were already shown. Besides the memo being read-only, the
    // record itself carries writeProtected.
    for (int i : {0, 2, 3, 4}) {
        EXPECT_TRUE(memoOf(showTab(i))->isReadOnly()) << i;
        EXPECT_TRUE(form->NoteList[i]->writeProtected) << i;
    }
    // The memo is empty because nothing could be read; the placeholder keeps it from looking like
    // an ordinary empty note.
    EXPECT_FALSE(memoOf(form->NoteList[0])->placeholderText().isEmpty());
    EXPECT_FALSE(memoOf(showTab(1))->isReadOnly());
    // Even text put into them by a program never reaches the files.
    typeOver(memoOf(form->NoteList[0]), "replacement");
    typeOver(memoOf(form->NoteList[2]), "replacement");
    form->close();
    EXPECT_FALSE(QFile::exists(path("missing.txt")));
    // The comparison covers the bytes after the NUL too, so a file cut short there would fail.
    EXPECT_EQ(readAll(path("binary.txt")), binary);
    EXPECT_EQ(readAll(path("good.txt")), "good");
}

// Starting and closing without notes must leave the disk as it was; an empty registry is not
// created.
TEST_F(StartExit, NoRegistryMeansNoNotesAndNoFileMade) {
    start();
    EXPECT_EQ(form->Pages->count(), 0);
    form->close();
    EXPECT_FALSE(QFile::exists(registry()));
    EXPECT_TRUE(prompts.log.empty());
}

// One note can be saved and one cannot. The question names only the one that failed, and the
// answer decides whether the form closes.
TEST_F(StartExit, FailedWriteAtExitAsksAndCancelKeepsEverything) {
    writeAll(path("a.txt"), "a");
    // Its folder disappears under the note: the write cannot succeed, even as root.
    QDir().mkdir(path("gone"));
    writeAll(path("gone/b.txt"), "b");
    writeAll(registry(), QString("[A]\nFileName=%1\n[B]\nFileName=%2\n").arg(path("a.txt"), path("gone/b.txt")).toUtf8());
    start();
    typeOver(memoOf(form->NoteList[0]), "a edited");
    typeOver(memoOf(showTab(1)), "b edited");
    QDir(path("gone")).removeRecursively();

    // The answer is set beforehand because the question is put, and answered, inside close().
    prompts.answerOk(false);
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->closedCleanly());
    ASSERT_EQ(prompts.count("ask"), 1);
    EXPECT_TRUE(prompts.texts("ask").first().contains("gone/b.txt"));
    EXPECT_FALSE(prompts.texts("ask").first().contains("a.txt"));
    EXPECT_EQ(readAll(path("a.txt")), "a edited");  // what could be written, was
    // After a cancelled close the records and the memos are still there, so the user can copy the
    // text out or try again.
    ASSERT_EQ(form->NoteList.size(), 2);
    EXPECT_EQ(memoOf(form->NoteList[1])->toPlainText(), "b edited");

    // OK closes the form although b.txt still has no folder to go to. closedCleanly() therefore
    // means that the close went through, not that every note reached its file.
    prompts.answerOk(true);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->closedCleanly());
}

// No English inside a Chinese message: what is left once the names of files are taken out.
QString englishIn(QString message, const QStringList& names) {
    // Names go first, since a path is full of Latin letters and would be reported as English.
    for (const QString& n : names) message.remove(n);
    // Two letters or more make a word, so a lone letter passes. The expression is static and is
    // compiled once for all calls.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (auto it = word.globalMatch(message); it.hasNext();) found << it.next().captured();
    // An empty result means no English was found; otherwise the words themselves appear in the
    // failure message.
    return found.join(' ');
}

// A registry that cannot be read differs from one that is absent: the absent one passes in
// silence, this one is reported once and the form still starts, with no notes.
TEST_F(StartExit, RegistryThatCannotBeReadIsReportedAndLeftAlone) {
    QDir().mkdir(registry());  // a folder where the file should be
    start();
    EXPECT_EQ(form->NoteList.size(), 0);
    ASSERT_EQ(prompts.count("error"), 1);
    // The notes list is called what it is, and the reason is said in Chinese.
    const QString text = prompts.texts("error")[0];
    EXPECT_TRUE(text.contains(QStringLiteral("筆記清單檔"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("登錄檔"))) << text.toStdString();
    EXPECT_EQ(englishIn(text, {registry()}).toStdString(), "") << text.toStdString();
    // Writing to the same path fails as loudly as reading: the caller gets a UserError instead of
    // a note that was quietly not recorded.
    EXPECT_THROW(registry::writeNote(registry(), "X", true, "/tmp/x"), UserError);
}

// The registry takes the program's name with .ini in place of any extension. It sits beside the
// program when that folder can be used, otherwise under XDG_CONFIG_HOME.
TEST(RegistryPath, BesideTheProgramOrInTheConfigFolder) {
    QTemporaryDir dir;
    EXPECT_EQ(defaultRegistryPath(dir.path() + "/quorvane"), dir.path() + "/quorvane.ini");
    EXPECT_EQ(defaultRegistryPath(dir.path() + "/quorvane.bin"), dir.path() + "/quorvane.ini");
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    // The program's folder does not exist here, so the config folder is chosen. Asking for the
    // path also creates quorvane/ in it, which the next line checks.
    EXPECT_EQ(defaultRegistryPath("/nonexistent/bin/quorvane"), dir.path() + "/config/quorvane/quorvane.ini");
    EXPECT_TRUE(QDir(dir.path() + "/config/quorvane").exists());
    qputenv("XDG_CONFIG_HOME", old);
}

// Both holders live in this one process, so the lock has to tell two objects apart and not just
// two processes.
TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    QTemporaryDir runtime;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // A runtime folder of its own, set before the two objects are made, keeps the lock and the
    // socket away from those of the user's session.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    SingleInstance first(QStringLiteral("QuorvaneTest")), second(QStringLiteral("QuorvaneTest"));
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    // The second copy's request reaches the first, which opens its strip.
    int shown = 0;
    // Connected before listen(), so no request can arrive without being counted.
    QObject::connect(&first, &SingleInstance::anotherStart, [&] { ++shown; });
    first.listen();
    // Passes when users outside the owner and the group can neither read nor write the socket.
    EXPECT_TRUE(QFileInfo(first.socketPath()).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
                !(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther)));
    // The second copy waits for the answer, which the first gives from its loop.
    auto asked = std::async(std::launch::async, [&] { return second.askRunningCopyToShow(5000); });
    // qWaitFor runs the event loop while it waits, and the first copy answers from that loop.
    // Waiting with asked.get() at this point would block it, and the request would run into its
    // timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 3000));
    EXPECT_EQ(asked.get(), SingleInstance::Answer::Shown);
    // release() lets go of the lock and removes the socket file. A socket left behind would
    // suggest a copy that is still running.
    first.release();
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    // Nobody listens any more, nor holds the lock: the second copy is told to start itself.
    EXPECT_EQ(second.askRunningCopyToShow(5000), SingleInstance::Answer::Ended);
    EXPECT_TRUE(second.acquire());
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST(SessionPlatform, WaylandSessionsRunThroughXWayland) {
    struct Case {
        const char *chosen, *session, *display, *expected;
        bool said, runnable;
    } cases[] = {
        {"", "wayland", ":0", "xcb", false, true},
        {"", "Wayland", ":1", "xcb", false, true},
        {"wayland", "wayland", ":0", "xcb", true, true},  // set for the whole session
        {"wayland-egl", "", ":1", "xcb", true, true},
        {"wayland;xcb", "wayland", ":0", "xcb", true, true},
        {"wayland", "wayland", "", "", true, false},  // no XWayland: cannot run
        {"", "x11", ":0", "", false, true},
        {"offscreen", "", "", "", false, true},
        {"xcb", "wayland", ":0", "", false, true},
        // No X display at all (ssh, a console): cannot run, said in one line.
        {"", "wayland", "", "", true, false},
        {"", "x11", "", "", true, false},
        {"", "", "", "", true, false},
        {"xcb", "", "", "", true, false},
        {"XCB", "tty", "", "", true, false},
    };
    // An empty expected platform means that Qt's own choice is left alone. With a display, Wayland
    // by request or by session becomes xcb, but an explicit xcb stays: {"xcb", "wayland", ":0"}
    // gives "" and no message. Without a display only offscreen can run.
    for (const Case& c : cases) {
        const PlatformChoice got = chooseQtPlatform(c.chosen, c.session, c.display);
        EXPECT_EQ(got.platform, QByteArray(c.expected)) << c.chosen << "/" << c.session << "/" << c.display;
        // Moving a Wayland session to xcb is silent when nobody asked for a platform. A message
        // appears when an explicit wish for Wayland is overruled, as for "wayland-egl" with ":1",
        // and in every row that cannot run.
        EXPECT_EQ(!got.message.isEmpty(), c.said) << c.chosen << "/" << c.display;
        EXPECT_FALSE(got.message.contains('\n')) << "one line";
        EXPECT_EQ(got.runnable, c.runnable) << c.chosen << "/" << c.display;
    }
}

// Why the browser module cannot be used, from the loader's real texts, in Chinese.
TEST(Words, BrowserModuleLoadErrors) {
    QTemporaryDir dir;
    // Two real failures to load: one file that exists but is no library, and one path whose folder
    // was never made.
    const QString garbage = dir.path() + "/libquorvane_webview.so", gone = dir.path() + "/gone/libquorvane_webview.so";
    {
        // The inner block closes the file, which flushes the text to disk before the loader opens
        // it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library at all, but long enough to have an ELF header's size");
    }
    QLibrary bad(garbage), missing(gone);
    // load() has to run before errorString() is read below, since the failed attempt is what fills
    // it.
    EXPECT_FALSE(bad.load());
    EXPECT_FALSE(missing.load());
    // Put together by hand in the loader's form. The text says "No such file", but of a library
    // the module needs, so the message must name that library and not claim that the module itself
    // is missing.
    const QString needs = "Cannot load library " + garbage +
                          ": (libQt6WebEngineCore.so.6: cannot open shared object file: No such file or directory)";
    // With no loader text at all the file did load, but there was no web view in it. A text that
    // fits none of the known forms still gets a general message in Chinese.
    const struct {
        QString file, loader, expected;
    } cases[] = {
        {garbage, bad.errorString(), QStringLiteral("不是可以載入的程式庫")},
        {gone, missing.errorString(), QStringLiteral("找不到")},
        {garbage, needs, QStringLiteral("需要的程式庫 libQt6WebEngineCore.so.6 沒有安裝")},
        {garbage, QString(), QStringLiteral("裡沒有網頁檢視")},
        {garbage, QStringLiteral("something else entirely"), QStringLiteral("無法載入")},
    };
    for (const auto& c : cases) {
        const QString text = webViewLoadError(c.file, c.loader);
        EXPECT_TRUE(text.contains(c.expected)) << c.loader.toStdString() << " -> " << text.toStdString();
        EXPECT_EQ(englishIn(text, {c.file, "libQt6WebEngineCore.so.6"}).toStdString(), "") << text.toStdString();
    }
}

// The real program with Wayland asked for and no X display: it says why and ends.
TEST(SessionPlatform, WaylandWithoutXDisplaySaysWhyAndFails) {
    // The child gets an empty runtime folder, so it cannot meet a running copy's lock or a Wayland
    // socket of the session.
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"), {});
    // Also false when the program could not be started or is still running after 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    // An abort from Qt would show as CrashExit. NormalExit with a status other than 0 means that
    // the program ended by its own decision.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("XWayland") && err.contains("DISPLAY")) << err.toStdString();
    EXPECT_FALSE(err.contains("Could not find the Qt platform plugin")) << err.toStdString();
    // Trimming removes the final line break, so a count of 0 means exactly one line or less; the
    // text checks above rule out none.
    EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
}

// The real program where there is no desktop session at all (an ssh session, a console):
// one line that says so, status 1, and none of Qt's own abort.
TEST(SessionPlatform, WithoutAnyDisplayTheProgramSaysSoInOneLine) {
    const struct {
        const char *platform, *session, *wayland;
    } cases[] = {
        {"", "", ""},             // a console
        {"", "tty", ""},          // ssh
        {"xcb", "x11", ""},       // the X11 platform asked for
        {"", "wayland", "wayland-0"},  // Wayland without XWayland, nothing asked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + "/" + c.session + "/" + c.wayland);
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty string in the table stands for a variable that is not set, so it is removed and
        // does not reach the child as an empty value. What the surrounding session had is cleared
        // the same way.
        for (const auto& [name, value] : {std::pair{"QT_QPA_PLATFORM", c.platform}, std::pair{"XDG_SESSION_TYPE", c.session},
                                          std::pair{"WAYLAND_DISPLAY", c.wayland}}) {
            if (*value)
                env.insert(name, value);
            else
                env.remove(name);
        }
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"), {});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("需要桌面工作階段") && err.contains("DISPLAY")) << err.toStdString();
        EXPECT_FALSE(err.contains("platform plugin")) << err.toStdString();
        EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
        // The runtime folder stays empty, so the display is checked before the program tries to
        // become the single running copy.
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no lock was made";
    }
}

// scripts/run.sh says the same before it installs or builds anything. (A copy of the
// script alone, so that a run.sh that went on would find nothing to build.)
TEST(SessionPlatform, TheRunCommandWithoutADisplaySaysSoBeforeBuilding) {
    QTemporaryDir dir;
    // QFile::copy does not create folders, so scripts/ must be there first.
    QDir().mkpath(dir.path() + "/scripts");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/run.sh"), dir.path() + "/scripts/run.sh"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    // Started through bash, so the copy does not depend on its execute permission.
    p.start("bash", {dir.path() + "/scripts/run.sh"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("需要桌面工作階段")) << err.toStdString();
    EXPECT_EQ(err.trimmed().count('\n'), 0) << err.toStdString();
    // The reason goes to the error stream alone, and the folder still holds nothing but scripts/,
    // so no build folder was begun.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"scripts"});
}

// Adds nothing to the fixture; it gives the tests of the form's look and menu a group name of
// their own.
class Window : public NotesFixture {};

// The menu item and the button must both save the edited note, close cleanly and run the
// after-close callback. Each round types a different text, so a file left from the first round
// cannot pass for the second.
TEST_F(Window, ExitItemAndXTakeTheSameWayOut) {
    for (int way = 0; way < 2; ++way) {
        writeAll(path("a.txt"), "a");
        writeAll(registry(), QString("[A]\nFileName=%1\n").arg(path("a.txt")).toUtf8());
        start();
        typeOver(memoOf(form->NoteList[0]), way == 0 ? "by the menu" : "by X");
        bool released = false;
        // Set before the trigger, because the callback has already run by the time trigger() or
        // click() returns.
        form->setAfterClose([&] { released = true; });
        if (way == 0)
            form->N1->trigger();
        else
            form->Button1->click();
        EXPECT_TRUE(form->closedCleanly());
        EXPECT_TRUE(released);
        EXPECT_EQ(readAll(path("a.txt")), way == 0 ? "by the menu" : "by X");
        // Takes the first form down so that the next round starts from nothing. The framework
        // calls TearDown once more after the body, so it has to bear being called twice.
        TearDown();
    }
}

// The fourteen are counted with the submenus: two reminder items with five choices each make
// twelve, and 增加時間提示 and 離開 are the other two. The top level alone has nine entries, the separator
// included.
TEST_F(Window, PopupMenuHoldsTheFourteenItems) {
    start();
    QMenu* m = form->PopupMenu;
    const QList<QAction*> top = m->actions();
    // The fourteen, the find, the versions and the deleted notes before 「離開」, then a
    // separator and the pending reminders to cancel (none yet).
    ASSERT_EQ(top.size(), 9);
    EXPECT_EQ(top[0]->text(), "時間提示1");
    EXPECT_EQ(top[1]->text(), "時間提示2");
    EXPECT_EQ(top[2]->text(), "增加時間提示");
    EXPECT_EQ(top[3]->text(), "尋找筆記…");
    EXPECT_EQ(top[4]->text(), "版本記錄…");
    EXPECT_EQ(top[5]->text(), "最近刪除的筆記…");
    EXPECT_EQ(top[6]->text(), "離開");
    EXPECT_TRUE(top[7]->isSeparator());
    EXPECT_EQ(top[8]->text(), "取消時間提示");
    ASSERT_NE(top[8]->menu(), nullptr);
    // With no reminder pending the entry is greyed out and its submenu is empty, but the submenu
    // object exists from the start.
    EXPECT_FALSE(top[8]->isEnabled());
    EXPECT_TRUE(top[8]->menu()->actions().isEmpty());
    const QStringList sub{"十五分鐘", "三十分鐘", "一小時", "兩小時", "自訂"};
    for (int s : {0, 1}) {
        ASSERT_NE(top[s]->menu(), nullptr);
        QStringList got;
        for (QAction* a : top[s]->menu()->actions()) got << a->text();
        EXPECT_EQ(got, sub);
    }
    EXPECT_EQ(form->N1->text(), "離開");
    // N1 is an action, while N11 is the submenu that hangs on the first item.
    EXPECT_EQ(form->N11, top[0]->menu());
}

TEST_F(Window, StartsAsTranslucentTabAtTheRightEdge) {
    start();
    const QRect screen = form->primaryScreenRect();
    // QRect::right() is the last column inside the screen, hence the + 1. On a screen 1920 wide
    // starting at 0 it is 1919, so the tab begins at 1820 and its last column touches the edge.
    EXPECT_EQ(form->geometry(), QRect(screen.right() + 1 - 100, screen.top() + 25, 100, 50));
    EXPECT_TRUE(form->dock.alphaBlend);
    // An alpha of 175 out of 255 is about 0.686 on Qt's scale from 0 to 1; the tolerance allows
    // for rounding on the way.
    EXPECT_NEAR(form->windowOpacity(), 175 / 255.0, 0.01);
    // Button1 starts at column 87, which leaves it 13 of the tab's 100 columns; the width of
    // Button2 is the same 87.
    EXPECT_EQ(form->Button1->pos(), QPoint(87, 0));
    EXPECT_EQ(form->Button2->width(), 87);
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    // The outline is a rounded rectangle: its corners are cut.
    EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(form->mask().contains(QPoint(50, 25)));
    // On the top row the cut has ended by column 15, so the rounding is small and the edge between
    // the corners is straight.
    EXPECT_TRUE(form->mask().contains(QPoint(15, 0)));
}

// The tab opens when the mouse moves over its bare surface and shrinks again at the margin. Its
// right edge stays in place through both changes.
TEST_F(Window, HoverOpensAndMarginClosesAndChildMovesDoNotCount) {
    start();
    form->show();
    const int right = form->geometry().right();
    // A move over the "新增" button belongs to the button, whatever its coordinates.
    QMouseEvent overButton(QEvent::MouseMove, QPointF(10, 5), QPointF(10, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the button. Its point (10, 5) is in the button's own coordinates, and
    // reading it as a place on the form could open the strip by mistake.
    QApplication::sendEvent(form->Button3, &overButton);
    EXPECT_TRUE(form->dock.alphaBlend);
    QTest::mouseMove(form.get(), QPoint(6, 20));  // bare surface, inside the band
    EXPECT_FALSE(form->dock.alphaBlend);
    EXPECT_EQ(form->size(), QSize(275, 435));
    // From 100 to 275 columns the strip grows 175 to the left; growing to the right would push it
    // off the screen.
    EXPECT_EQ(form->geometry().right(), right);
    EXPECT_EQ(form->windowOpacity(), 1.0);
    // The point (274, 434) is the last pixel of a 275 by 435 form, so the outline has been cut
    // anew for the open size and not kept from the small tab.
    EXPECT_FALSE(form->mask().contains(QPoint(274, 434)));
    EXPECT_TRUE(form->mask().contains(QPoint(200, 434)));
    // Column 273 is the last but one of the 275.
    QTest::mouseMove(form.get(), QPoint(273, 100));  // the free columns beside the tabs
    EXPECT_TRUE(form->dock.alphaBlend);
    EXPECT_EQ(form->size(), QSize(100, 50));
    EXPECT_EQ(form->geometry().right(), right);
}

}  // namespace
