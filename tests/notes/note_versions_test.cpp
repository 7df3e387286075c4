// Earlier versions under real typing: a versions folder that cannot take them is said
// once and the note is saved all the same; a reload with another program's change keeps
// the text that was shown.
#include "core/versions.h"
#include "support/AsRoot.h"
#include "support/Fixture.h"

#include <QTest>

#include <sys/stat.h>

namespace {

// Runs a real note window over one file on disk and checks the file's bytes, the earlier versions
// listed for it and the messages shown. oneNote writes the note and a registry naming it, and has
// to come before start, since memo() takes the first note of the open form. The first test spoils
// the versions folder and types through key events; the second replaces the file from outside and
// looks for the old text among the versions.
class NoteVersionsInMemo : public NotesFixture {
public:
    void oneNote(const QByteArray& content) {
        writeAll(path("n.txt"), content);
        writeAll(registry(), QString("[N]\nFileName=%1\n").arg(path("n.txt")).toUtf8());
        versionsPath = path("state/versions");
    }
    // In milliseconds. It is not reset between cases, so time only moves forward through the loop.
    qint64 clock = 1798000000000;
    QPlainTextEdit* memo() { return memoOf(form->NoteList.at(0)); }
    // Saving happens some time after the key, so this polls and gives false after five seconds.
    bool fileHolds(const QByteArray& bytes) {
        return QTest::qWaitFor([&] { return readAll(path("n.txt")) == bytes; }, 5000);
    }
    std::vector<qv::VersionEntry> versions() { return form->notes().versions()->list(path("n.txt").toStdString()); }
    QStringList noticesAboutVersions() {
        QStringList out;
        for (const QString& t : prompts.texts("message"))
            if (t.contains(QStringLiteral("版本"))) out << t;
        return out;
    }
};

TEST_F(NoteVersionsInMemo, AFolderThatCannotTakeThemOrHoldsForeignFilesIsSaidOnceAndSavingGoesOn) {
    // Root ignores permission bits, so mode 0500 would not stop it from writing.
    RUN_WITHOUT_ROOT();
    const struct {
        const char* what;
        std::function<void(const QString& folder)> spoil;
        const char* said;
    } cases[] = {
        {"not writable", [](const QString& f) { QDir().mkpath(f); ::chmod(f.toUtf8().constData(), 0500); }, "權限不足"},
        {"a file in its place", [this](const QString& f) { QDir().mkpath(QFileInfo(f).path()); writeAll(f, "x"); }, "無法在"},
        {"foreign files",
         [this](const QString& f) {
             // The foreign file has to lie in this note's own subfolder, not just in the versions
             // folder.
             const QString folder = f + '/' + QString::fromStdString(qv::noteFolderName(path("n.txt").toStdString()));
             QDir().mkpath(folder);
             writeAll(folder + "/notes from elsewhere.txt", "mine");
         },
         "不是本程式存的檔案"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("state")).removeRecursively();
        prompts.log.clear();
        oneNote("before\n");
        c.spoil(versionsPath);
        // The lambda reads clock at each call, so the later ten-minute steps reach the running
        // form.
        wallClock = [this] { return clock; };
        start(/*autosaveDelayMs=*/10);
        memo()->setFocus();
        // The cursor lands after the final newline, so typing "one" gives "before\none".
        QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo(), "one");
        EXPECT_TRUE(fileHolds("before\none"));
        // A later write takes a version again: not said again.
        clock += 10 * 60 * 1000;
        QTest::keyClicks(memo(), " two");
        EXPECT_TRUE(fileHolds("before\none two"));
        clock += 10 * 60 * 1000;
        QTest::keyClicks(memo(), " three");
        EXPECT_TRUE(fileHolds("before\none two three"));
        // Leaves time for a late second notice, which would make the count below 2.
        QTest::qWait(100);
        const QStringList said = noticesAboutVersions();
        ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.said))) << said[0].toStdString();
        EXPECT_EQ(prompts.count("error"), 0);
        TearDown();
        ::chmod(versionsPath.toUtf8().constData(), 0700);
    }
}

TEST_F(NoteVersionsInMemo, AReloadWithAnotherProgramsChangeKeepsTheTextShownBefore) {
    oneNote("ours\n");
    start(/*autosaveDelayMs=*/10);
    ASSERT_EQ(memo()->toPlainText(), "ours\n");
    // Another program renames its text over the note; the unedited memo shows it.
    writeAll(path("n.tmp"), "theirs\n");
    // The rename swaps the whole text in at once, so no half-written note can be read.
    ASSERT_EQ(::rename(path("n.tmp").toUtf8().constData(), path("n.txt").toUtf8().constData()), 0);
    form->notes().checkDiskChanges();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo()->toPlainText() == "theirs\n"; }));
    // Waiting for exactly one entry also makes versions()[0] below valid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return versions().size() == 1; }));
    EXPECT_EQ(readAll(QString::fromStdString(form->notes().versions()->pathOf(path("n.txt").toStdString(), versions()[0].name))),
              "ours\n");
    EXPECT_EQ(readAll(path("n.txt")), "theirs\n");
    EXPECT_TRUE(noticesAboutVersions().isEmpty());
}

}  // namespace
