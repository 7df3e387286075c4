// Other programs and other users at the note files: a change that keeps the size and
// puts the mtime back, a delete over another program's change, a relative file name.
#include "notes/Registry.h"
#include "notes/TextNoteFile.h"
#include "support/Fixture.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// Runs body in a forked child, as "nobody" when the test runs as root: another user's
// program. True when body reported success.
bool asAnotherUser(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct timespec mtimeOf(const QString& file) {
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_mtim;
}

// The other program's ways of writing the same number of bytes and then setting the
// modification time back to what it was.
enum class Rewrite { InPlace, ByRename };

bool rewriteKeepingSizeAndMtime(const QString& file, const QByteArray& bytes, Rewrite how) {
    const struct timespec old = mtimeOf(file);
    const QByteArray path = QFile::encodeName(file);
    if (how == Rewrite::InPlace) {
        const int fd = ::open(path.constData(), O_WRONLY);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0)
            return false;
    } else {
        const QByteArray temp = path + ".other";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0 ||
            ::rename(temp.constData(), path.constData()) != 0)
            return false;
    }
    const struct timespec times[2] = {old, old};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

class OutsideChanges : public NotesFixture {
public:
    void SetUp() override {
        // The other user may write the note and its folder.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    }
    void oneNote(const QByteArray& content) {
        writeAll(path("n.txt"), content);
        ::chmod(QFile::encodeName(path("n.txt")).constData(), 0666);
        writeAll(registry(), QString("[N]\nComponent=1\nFileName=%1\n").arg(path("n.txt")).toUtf8());
    }
    PageInfo* note() { return form->NoteList.at(0); }
    void typeAtEnd(const QString& s) {
        QPlainTextEdit* m = memoOf(note());
        m->moveCursor(QTextCursor::End);
        QTest::keyClicks(m, s);
    }
};

class OutsideChangeKeepingSizeAndMtime : public OutsideChanges, public ::testing::WithParamInterface<Rewrite> {};

TEST_P(OutsideChangeKeepingSizeAndMtime, IsSeenAndNotWrittenOver) {
    oneNote("0123456789");
    start(/*autosaveDelayMs=*/50);
    ASSERT_EQ(memoOf(note())->toPlainText(), "0123456789");
    // Another program of the same user (only the owner may set the time back).
    ASSERT_TRUE(rewriteKeepingSizeAndMtime(path("n.txt"), "THEIRS6789", GetParam()));
    const struct timespec m = mtimeOf(path("n.txt"));
    ASSERT_EQ(QFileInfo(path("n.txt")).size(), 10);

    prompts.answerOk(false);  // keep both
    typeAtEnd("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.count("ask") == 1; }, 3000));
    EXPECT_TRUE(prompts.texts("ask").first().contains("已被其他程式修改")) << prompts.texts("ask").first().toStdString();
    QTest::qWait(200);
    EXPECT_EQ(readAll(path("n.txt")), "THEIRS6789");
    EXPECT_EQ(mtimeOf(path("n.txt")).tv_nsec, m.tv_nsec);
    EXPECT_EQ(memoOf(note())->toPlainText(), "0123456789!");
}

INSTANTIATE_TEST_SUITE_P(Ways, OutsideChangeKeepingSizeAndMtime, ::testing::Values(Rewrite::InPlace, Rewrite::ByRename),
                         [](const auto& info) { return info.param == Rewrite::InPlace ? "InPlace" : "ByRename"; });

// "刪除" on an edited note whose file another program changed: the autosave's question.
TEST_F(OutsideChanges, DeleteAsksBeforeWritingOverAnotherProgramsChange) {
    const struct {
        const char* name;
        bool overwrite;
    } cases[] = {{"cancel keeps the file, the note and its edits", false},
                 {"ok keeps both texts and deletes the note", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oneNote("base");
        prompts.log.clear();
        start(/*autosaveDelayMs=*/-1);
        typeAtEnd(" mine");
        const QByteArray file = QFile::encodeName(path("n.txt"));
        ASSERT_TRUE(asAnotherUser([&] {
            const int fd = ::open(file.constData(), O_WRONLY | O_TRUNC);
            return fd >= 0 && ::write(fd, "their change", 12) == 12 && ::close(fd) == 0;
        }));
        prompts.answerOk(true);  // "您確定要刪除此筆note?"
        prompts.answerOk(c.overwrite);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        ASSERT_EQ(prompts.count("ask"), 2);
        const QString asked = prompts.texts("ask")[1];
        EXPECT_TRUE(asked.contains("已被其他程式修改") && asked.contains("按「確定」保留兩者"))
            << asked.toStdString();
        if (c.overwrite) {
            EXPECT_EQ(readAll(path("n.txt")), "base mine");
            const QStringList copies = conflictCopies(dir.path(), "n");
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readAll(path(copies.first())), "their change");
            EXPECT_TRUE(form->NoteList.isEmpty());
            EXPECT_FALSE(registry::load(registry()).doc.hasSection("N"));
        } else {
            EXPECT_EQ(readAll(path("n.txt")), "their change");
            ASSERT_EQ(form->NoteList.size(), 1);
            EXPECT_EQ(memoOf(note())->toPlainText(), "base mine");
            EXPECT_TRUE(registry::load(registry()).doc.hasSection("N"));
        }
        TearDown();
    }
}

// The same registry shows the same files wherever the program was started from.
TEST_F(OutsideChanges, ARelativeFileNameIsTakenFromTheRegistrysFolder) {
    QDir().mkdir(path("sub"));
    writeAll(path("sub/n.txt"), "beside the registry");
    writeAll(path("page.html"), "<html><body>page</body></html>");
    writeAll(registry(), "[N]\nComponent=1\nFileName=sub/n.txt\n[W]\nComponent=0\nFileName=page.html\n");
    QTemporaryDir elsewhere;
    QDir().mkdir(elsewhere.path() + "/sub");
    writeAll(elsewhere.path() + "/sub/n.txt", "in the start folder");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    struct Back {
        QString to;
        ~Back() { QDir::setCurrent(to); }
    } back{before};

    start(/*autosaveDelayMs=*/50);
    ASSERT_EQ(form->NoteList.size(), 2);
    EXPECT_EQ(memoOf(note())->toPlainText(), "beside the registry");
    EXPECT_EQ(form->NoteList.at(1)->FileName, path("page.html"));
    typeAtEnd("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path("sub/n.txt")) == "beside the registry!"; }, 3000));
    EXPECT_EQ(readAll(elsewhere.path() + "/sub/n.txt"), "in the start folder");
    // The registry keeps the name as written.
    EXPECT_TRUE(readAll(registry()).contains("FileName=sub/n.txt\n"));
}

}  // namespace
