// Tests of bounded reads, atomic writes and leftover temporaries.
#include "core/file_io.h"
#include "support/AsRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::ReadResult;
using qv::readFileBounded;
using qv::writeFileAtomic;
using qv::WriteResult;

namespace {

using namespace std::string_literals;

// Serves as both user id and group id wherever a test needs an owner other than root.
constexpr uid_t kNobody = 65534;

// Gives "" for a file that cannot be opened, so a check against "" alone does not prove that the
// file exists.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file in place, so its inode, mode and owner stay. Errors are not reported;
// a failed spit shows in the later checks of the content.
void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists hidden names too, so a temporary left behind makes a comparison fail. readdir promises no
// order, hence the sort: expected lists must be written in byte order, with "." before letters and
// capitals before small ones.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links and gives the mode of the target. 0 stands for a failed stat, which matches none
// of the modes the tests expect.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs body in a forked child and returns what it reports ("" for success).
// As root the child first becomes "nobody", so permission rules can be shown
// even where the tests run as root. The child never returns into the test
// framework.
std::string inChild(bool unprivileged, const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string message;
        // Groups first, then the group id, and the user id last: after setuid the process has lost
        // the right to change the other two.
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            message = "could not drop privileges";
        // The body is skipped when the privileges could not be dropped; otherwise a test could
        // pass or fail as root for the wrong reason.
        if (message.empty())
            message = body();
        // The pipe is the one way back to the parent. A gtest failure recorded inside the child
        // would be lost with its memory, which is why bodies return text instead of using EXPECT.
        ssize_t ignored = ::write(fds[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string message;
    char buf[512];
    ssize_t n;
    // Reads until end of file, which comes once the write ends are closed: the parent's above, the
    // child's when it exits. Reading before waitpid keeps a long message from filling the pipe and
    // blocking the child. An interrupted read is tried again.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            message.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal may have sent nothing, and an empty message would count as
    // success. The exit code needs no check, as the child ends with 0 whatever it reports.
    if (!WIFEXITED(status))
        return "child ended by signal " + std::to_string(WTERMSIG(status));
    return message;
}

// Gives each test a new folder under /tmp. When the tests run as root it belongs to nobody, so
// that the child of inChild can create files there while the root parent still has full access.
class FileIoTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qv-file-io-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Let the unprivileged child in.
        // (In a user namespace without a second user, "nobody" is not there to let in.)
        if (::geteuid() == 0 && ::chown(dir_.c_str(), kNobody, kNobody) != 0) {
            // EINVAL is what chown gives for an id that is not mapped in the user namespace. It is
            // let pass only with the environment variable set; otherwise it fails the test.
            ASSERT_TRUE(errno == EINVAL && std::getenv("QUORVANE_AS_ROOT_INNER")) << std::strerror(errno);
        }
    }
    void TearDown() override
    {
        // Must come before the removal, as a mount point in use cannot be deleted. MNT_DETACH
        // works even while something there is still open.
        if (!mounted_.empty())
            ::umount2(mounted_.c_str(), MNT_DETACH);
        std::error_code ec;
        // Folders set to 0555 by a test would keep their contents from being removed by an
        // ordinary user. The iterator enters a folder on increment, after the body has run, so
        // each is opened up before it is read. Links are skipped because chmod would follow them.
        // The error_code forms keep cleanup from throwing.
        for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    // Set by the test that mounts something, as soon as the mount succeeded; empty means there is
    // nothing to detach.
    std::string mounted_;
};

}  // namespace

TEST_F(FileIoTest, ReadsRegularFiles)
{
    // The s suffix keeps the NUL byte inside the string; built from a plain literal, it would end
    // there.
    const std::vector<std::string> contents = {"", "x", "[A]\r\nk=\0v\r\n"s, std::string(200000, 'q')};
    for (const std::string& bytes : contents) {
        spit(path("f"), bytes);
        ReadResult r = readFileBounded(path("f"), 1 << 20);
        EXPECT_EQ(r.status, ReadResult::Ok);
        EXPECT_EQ(r.bytes, bytes);
    }
    // The target is relative to the link's own folder. "f" still holds the last content of the
    // loop, hence contents.back() below.
    ASSERT_EQ(::symlink("f", path("link").c_str()), 0);
    ReadResult viaLink = readFileBounded(path("link"), 1 << 20);
    EXPECT_EQ(viaLink.status, ReadResult::Ok);
    EXPECT_EQ(viaLink.bytes, contents.back());
}

// The limit is inclusive: 100 bytes pass a limit of 100, 101 do not, and an empty file passes a
// limit of 0.
TEST_F(FileIoTest, ReadSizeLimit)
{
    const struct {
        std::size_t size;
        std::size_t limit;
        ReadResult::Status status;
    } cases[] = {
        {0, 0, ReadResult::Ok},
        {1, 0, ReadResult::TooLarge},
        {100, 100, ReadResult::Ok},
        {101, 100, ReadResult::TooLarge},
        {70000, 69999, ReadResult::TooLarge},
        {70000, 70000, ReadResult::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        spit(path("f"), std::string(c.size, 'a'));
        ReadResult r = readFileBounded(path("f"), c.limit);
        EXPECT_EQ(r.status, c.status);
        // A file that is too large gives no bytes at all, not the part that would have fitted.
        EXPECT_EQ(r.bytes.size(), c.status == ReadResult::Ok ? c.size : 0u);
    }
}

TEST_F(FileIoTest, ReadStopsAtTheLimitWhenTheSizeIsUnknown)
{
    // /proc files say they are empty but have text: only reading shows how much.
    ReadResult whole = readFileBounded("/proc/self/status", 1 << 20);
    ASSERT_EQ(whole.status, ReadResult::Ok);
    EXPECT_NE(whole.bytes.find("Name:"), std::string::npos);
    // The reported size of 0 is within 16, so a check of the size alone would let this through;
    // the count of bytes really read has to stop it.
    EXPECT_EQ(readFileBounded("/proc/self/status", 16).status, ReadResult::TooLarge);
}

TEST_F(FileIoTest, ReadRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);  // no writer: a blocking open would hang
    ASSERT_EQ(::symlink("/dev/zero", path("zero-link").c_str()), 0);
    spit(path("plain"), "x");
    // Missing covers both ENOENT and ENOTDIR, since either way there is no file at the path. Other
    // errors are Failed. NotRegular carries error 0, as no system call failed. The name of 300
    // letters is above the usual limit of 255.
    const struct {
        std::string path;
        ReadResult::Status status;
        int error;
    } cases[] = {
        {path("folder"), ReadResult::NotRegular, 0},
        {path("fifo"), ReadResult::NotRegular, 0},
        {"/dev/zero", ReadResult::NotRegular, 0},
        {"/dev/null", ReadResult::NotRegular, 0},
        {path("zero-link"), ReadResult::NotRegular, 0},
        {path("missing"), ReadResult::Missing, ENOENT},
        {path("missing/inner"), ReadResult::Missing, ENOENT},
        {path("plain/inner"), ReadResult::Missing, ENOTDIR},
        {path(std::string(300, 'n')), ReadResult::Failed, ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ReadResult r = readFileBounded(c.path, 1 << 20);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.bytes.empty());
    }
    // Reading takes a link to nothing as a missing file, whereas writing to such a link is refused
    // with EEXIST, as WriteGoesThroughSymbolicLinks shows.
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    EXPECT_EQ(readFileBounded(path("dangling"), 10).status, ReadResult::Missing);
}

TEST_F(FileIoTest, ReadUnreadableFile)
{
    const std::string file = path("secret");
    // Runs as nobody because root may read a file whatever its mode bits say. The file is made in
    // the child so that nobody owns it and may chmod it.
    std::string report = inChild(true, [&] {
        spit(file, "x");
        if (::chmod(file.c_str(), 0200) != 0)
            return std::string("chmod failed");
        ReadResult r = readFileBounded(file, 10);
        if (r.status != ReadResult::Failed || r.error != EACCES)
            return "status " + std::to_string(r.status) + ", error " + std::to_string(r.error);
        // Spelled out instead of "" because a lambda without a declared result type needs the same
        // type from each return.
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST_F(FileIoTest, WriteCreatesAndReplaces)
{
    // A new file gets 0666 less the mask: 0666 with 027 taken away is 0640, as checked below. The
    // mask holds for the whole process, so it is put back before the first assertion can leave the
    // test.
    const mode_t oldMask = ::umask(027);
    WriteResult created = writeFileAtomic(path("notes.ini"), "[A]\nk=1\n");
    ::umask(oldMask);
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_EQ(slurp(path("notes.ini")), "[A]\nk=1\n");
    EXPECT_EQ(modeOf(path("notes.ini")), 0640u);

    // Long and short contents take turns, so a replacement that kept the tail of the longer text
    // would be noticed: "short" comes right after 300000 bytes.
    for (const std::string& bytes : {"[A]\r\nk=\0\r\n"s, ""s, std::string(300000, 'z'), "short"s}) {
        WriteResult r = writeFileAtomic(path("notes.ini"), bytes);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(slurp(path("notes.ini")), bytes);
    }
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"notes.ini"});

    // relative paths too
    const std::string cwd = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is restored before the result is
    // checked; a failed assertion on the write would otherwise leave later tests in a deleted
    // folder.
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    WriteResult relative = writeFileAtomic("relative.txt", "r");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    ASSERT_TRUE(relative.ok) << relative.error;
    EXPECT_EQ(slurp(path("relative.txt")), "r");
}

TEST_F(FileIoTest, WriteKeepsPermissionBits)
{
    // Modes are carried over from the old file and not cut by the umask: under the common mask
    // 022, a newly created file would come out as 0644 where 0666 is expected.
    for (mode_t mode : {0600u, 0640u, 0604u, 0755u, 0666u}) {
        SCOPED_TRACE(mode);
        spit(path("f"), "old");
        ASSERT_EQ(::chmod(path("f").c_str(), mode), 0);
        WriteResult r = writeFileAtomic(path("f"), "new");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(slurp(path("f")), "new");
        EXPECT_EQ(modeOf(path("f")), mode);
    }
}

TEST_F(FileIoTest, WriteKeepsTheOwnerWhenRoot)
{
    RUN_AS_ROOT(qvtest::Needs::SecondUser);
    spit(path("theirs"), "old");
    // A replacement made by root would belong to root, so the writer has to hand the new file to
    // the old owner; the checks below look at both user and group.
    ASSERT_EQ(::chown(path("theirs").c_str(), kNobody, kNobody), 0);
    ASSERT_TRUE(writeFileAtomic(path("theirs"), "new").ok);
    struct stat st;
    ASSERT_EQ(::stat(path("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
}

TEST_F(FileIoTest, WriteGoesThroughSymbolicLinks)
{
    ASSERT_EQ(::mkdir(path("real").c_str(), 0755), 0);
    spit(path("real/notes.ini"), "old");
    ASSERT_EQ(::chmod(path("real/notes.ini").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("real/notes.ini", path("link").c_str()), 0);
    ASSERT_EQ(::symlink("link", path("link2").c_str()), 0);
    // The folder it points into exists, so a writer that followed the link could create fresh.ini.
    // The listing of "real" at the end would then show it.
    ASSERT_EQ(::symlink((dir_ + "/real/fresh.ini").c_str(), path("dangling").c_str()), 0);

    const struct {
        std::string link;
        std::string target;
    } cases[] = {
        {path("link"), path("real/notes.ini")},
        {path("link2"), path("real/notes.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string bytes = "via " + c.link;
        WriteResult r = writeFileAtomic(c.link, bytes);
        ASSERT_TRUE(r.ok) << r.error;
        struct stat st;
        // lstat looks at the link itself. A rename onto the link's own path would have put a
        // regular file in its place and left the target old.
        ASSERT_EQ(::lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(slurp(c.target), bytes);
    }
    // A link to nothing is a name taken: nothing is made where it points, with or
    // without a state to expect.
    const qv::FileState absent;
    // The cast gives both list elements one type, without which the loop's list could not be
    // deduced.
    for (const qv::FileState* expected : {static_cast<const qv::FileState*>(nullptr), &absent}) {
        WriteResult r = writeFileAtomic(path("dangling"), "through the link", expected);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, EEXIST);
    }
    // The writes through the links kept the mode of the file they lead to.
    EXPECT_EQ(modeOf(path("real/notes.ini")), 0600u);
    EXPECT_EQ(entries(path("real")), (std::vector<std::string>{"notes.ini"}));
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"dangling", "link", "link2", "real"}));
}

TEST_F(FileIoTest, WriteFailsCleanly)
{
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    spit(path("plain"), "keep");
    ASSERT_EQ(::symlink("loop-b", path("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", path("loop-b").c_str()), 0);
    ASSERT_EQ(::symlink("folder", path("folder-link").c_str()), 0);
    // Taken once all the obstacles are in place, so the comparison at the end shows that no failed
    // write left a temporary or a new file.
    const std::vector<std::string> before = entries(dir_);

    // A name of 256 letters is one over the usual limit. The path with 5000 letters breaks the
    // limit for whole paths, so it gives ENAMETOOLONG although its first folder is missing too. A
    // link to a folder counts as the folder, and a fifo gives EINVAL because it is neither folder
    // nor regular file.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {path("missing/notes.ini"), ENOENT},
        {path("plain/notes.ini"), ENOTDIR},
        {path(std::string(256, 'n')), ENAMETOOLONG},
        {path(std::string(5000, 'd').replace(100, 1, "/")), ENAMETOOLONG},
        {path("folder"), EISDIR},
        {path("folder/"), EISDIR},
        {path("folder-link"), EISDIR},
        {path("fifo"), EINVAL},
        {path("loop-a"), ELOOP},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        // Cut to 120 characters to keep the very long path out of the failure output.
        SCOPED_TRACE(c.path.substr(0, 120));
        WriteResult r = writeFileAtomic(c.path, "new");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    }
    EXPECT_EQ(entries(dir_), before);
    EXPECT_TRUE(entries(path("folder")).empty());
    EXPECT_EQ(slurp(path("plain")), "keep");
}

TEST_F(FileIoTest, WriteAcceptsTheLongestName)
{
    // The temporary beside it must not need a longer name than the target.
    const std::string name(255, 'L');
    // A temporary named ".", the name, ".quorvane-", six characters and ".tmp" would add 21 bytes,
    // making 276 where 255 is the usual limit. The writer therefore needs a shorter name for it
    // here.
    WriteResult r = writeFileAtomic(path(name), "long");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path(name)), "long");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{name});
}

TEST_F(FileIoTest, WriteRefusesReadOnlyFileAndFolder)
{
    const std::string file = path("readonly.ini");
    const std::string folder = path("locked");
    // The declared result type lets the body return literals and built strings alike. All of it
    // runs as nobody, since root would not be stopped by these modes.
    std::string report = inChild(true, [&]() -> std::string {
        spit(file, "old");
        if (::chmod(file.c_str(), 0444) != 0)
            return "chmod failed";
        // The folder would let us rename over the file; the file says no.
        WriteResult r = writeFileAtomic(file, "new");
        // Replacing by rename asks only for rights on the folder, so the writer has to look at the
        // file's own permission to give EACCES here.
        if (r.ok || r.error != EACCES)
            return "read-only file: ok=" + std::to_string(r.ok) + " error=" + std::to_string(r.error);
        if (slurp(file) != "old" || modeOf(file) != 0444)
            return "read-only file was changed";

        if (::mkdir(folder.c_str(), 0755) != 0)
            return "mkdir failed";
        spit(folder + "/notes.ini", "old");
        // 0555 forbids new entries in the folder but not writing to a file already in it, which
        // nobody owns with write permission.
        if (::chmod(folder.c_str(), 0555) != 0)
            return "chmod folder failed";
        // The file is ours to write: written in place.
        WriteResult r1 = writeFileAtomic(folder + "/notes.ini", "new");
        if (!r1.ok)
            return "read-only folder, writable file: error=" + std::to_string(r1.error);
        if (slurp(folder + "/notes.ini") != "new")
            return "not written in place";
        // Puts the old text back so that the check after the next write can tell whether that
        // failed attempt touched this file. Truncating in place needs no right on the folder.
        spit(folder + "/notes.ini", "old");
        // No new file in a folder we may not write.
        WriteResult r2 = writeFileAtomic(folder + "/other.ini", "new");
        if (r2.ok || r2.error != EACCES)
            return "new file in read-only folder: ok=" + std::to_string(r2.ok);
        if (slurp(folder + "/notes.ini") != "old" || entries(folder) != std::vector<std::string>{"notes.ini"})
            return "read-only folder was changed";
        return "";
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"locked", "readonly.ini"}));
}

// A writable file in a folder that is not ours (someone else's, or read-only): no
// temporary can be made beside it, so the file itself is written, whole.
TEST_F(FileIoTest, WritableFileInAFolderWeMayNotWriteIsWrittenInPlace)
{
    const std::string folder = path("theirs");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/notes.txt";
    spit(file, std::string(5000, 'o'));
    // Open to everyone, because the child that writes it may be a different user from the one who
    // made it.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    if (::geteuid() == 0) {
        // root's folder, the file open to everyone: the child runs as nobody.
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    } else {
        // Without root the child is the same user as the folder's owner, so the missing write bit
        // has to do what the foreign owner does above.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // The sizes go 5000, 7, 20006, 0 and 5 bytes, so the file both grows and shrinks. A write in
    // place that did not truncate would leave the tail of the longer text behind.
    const struct {
        std::string bytes;
    } cases[] = {{"shorter"}, {std::string(20000, 'L') + "longer"}, {""}, {"again"}};
    for (const auto& c : cases) {
        std::string report = inChild(true, [&]() -> std::string {
            WriteResult r = writeFileAtomic(file, c.bytes);
            if (!r.ok)
                return "ok=0 error=" + std::to_string(r.error) + " " + std::strerror(r.error);
            return "";
        });
        EXPECT_EQ(report, "") << c.bytes.size();
        EXPECT_EQ(slurp(file), c.bytes);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"notes.txt"});
    }
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The same inode shows that the file was written in place in all the rounds; a rename would
    // have brought a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ::chmod(folder.c_str(), 0755);
}

// Leftovers of a killed writer: only our own temporaries of that very file go.
TEST_F(FileIoTest, LeftoverTemporariesOfAFileAndNothingElseAreRemoved)
{
    RUN_AS_ROOT(qvtest::Needs::SecondUser);  // the other user's temporary
    spit(path("note.txt"), "mine");
    const std::vector<std::string> keep = {
        "note.txt",
        ".note.txt.quorvane-ab12.tmp",        // too short a suffix
        ".note.txt.quorvane-ab12-Z.tmp",      // not a letter or digit
        ".note.txt.quorvane-abcdef.tmp~",     // another tail
        ".note.txt.abcdef",                   // someone else's way of naming
        ".other.txt.quorvane-abcdef.tmp",     // another note's
        "note.txt.quorvane-abcdef.tmp",       // no leading dot
        ".note.txt.quorvane-folder.tmp",      // a folder
        ".note.txt.quorvane-symlnk.tmp",      // a link
    };
    // Skips the note, which exists already, and the two names that must become a folder and a
    // link; a plain file there would make the mkdir and symlink below fail with EEXIST.
    for (const std::string& n : keep)
        if (n != "note.txt" && n != ".note.txt.quorvane-folder.tmp" && n != ".note.txt.quorvane-symlnk.tmp")
            spit(path(n), "keep");
    ASSERT_EQ(::mkdir(path(".note.txt.quorvane-folder.tmp").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("note.txt", path(".note.txt.quorvane-symlnk.tmp").c_str()), 0);
    // Both have the full pattern: leading dot, the note's name, the mark, six letters or digits
    // and ".tmp".
    const std::vector<std::string> ours = {".note.txt.quorvane-abcdef.tmp", ".note.txt.quorvane-Z09xyQ.tmp"};
    for (const std::string& n : ours)
        spit(path(n), "left over");
    // Another user's file of the same pattern is not ours to remove.
    const std::string theirs = ".note.txt.quorvane-THEIRS.tmp";
    spit(path(theirs), "theirs");
    ASSERT_EQ(::chown(path(theirs).c_str(), kNobody, kNobody), 0);

    // The child keeps its user, so as root it could delete the other user's file as well. What
    // spares that file is therefore its owner and not a refused unlink.
    std::string report = inChild(false, [&]() -> std::string {
        const int n = qv::removeLeftoverTemporaries(path("note.txt"));
        return n == 2 ? "" : "removed " + std::to_string(n);
    });
    EXPECT_EQ(report, "");
    // Expected is all that was laid out except the two of ours, sorted again because the added
    // name does not belong at the end.
    std::vector<std::string> expected = keep;
    expected.push_back(theirs);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir_), expected);
    EXPECT_EQ(slurp(path("note.txt")), "mine");
}

// Many notes at once, in one folder and in another: each named file's leftovers go, and
// only theirs (a note not named keeps its own).
TEST_F(FileIoTest, LeftoversOfManyFilesAreRemovedInOneCall)
{
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    // "gone.txt" is never created: the leftovers of a file are found by its name and go even when
    // the file itself is no longer there.
    const std::vector<std::string> named = {path("a.txt"), path("b.txt"), path("sub/c.txt"), path("gone.txt")};
    for (const char* n : {"a.txt", "b.txt", "sub/c.txt", "kept.txt"})
        spit(path(n), "text");
    for (const char* n : {".a.txt.quorvane-aaaaaa.tmp", ".b.txt.quorvane-bbbbbb.tmp", ".b.txt.quorvane-BBBBBB.tmp",
                          "sub/.c.txt.quorvane-cccccc.tmp", ".gone.txt.quorvane-gggggg.tmp"})
        spit(path(n), "left over");
    spit(path(".kept.txt.quorvane-kkkkkk.tmp"), "not named");
    // A note that is a link: its temporaries are beside the file it leads to.
    spit(path("sub/real.txt"), "text");
    // Only the target's folder and name count for a link, so the temporary named after the link
    // itself stays.
    ASSERT_EQ(::symlink("sub/real.txt", path("link.txt").c_str()), 0);
    spit(path("sub/.real.txt.quorvane-rrrrrr.tmp"), "left over");
    spit(path(".link.txt.quorvane-llllll.tmp"), "not the link's");
    std::vector<std::string> all = named;
    all.push_back(path("link.txt"));
    // One for a.txt, two for b.txt, one each for sub/c.txt and gone.txt, and one for the target of
    // the link: 6.
    EXPECT_EQ(qv::removeLeftoverTemporaries(all), 6);
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{".kept.txt.quorvane-kkkkkk.tmp", ".link.txt.quorvane-llllll.tmp",
                                                       "a.txt", "b.txt", "kept.txt", "link.txt", "sub"}));
    EXPECT_EQ(entries(path("sub")), (std::vector<std::string>{"c.txt", "real.txt"}));
}

TEST_F(FileIoTest, WriteStoppedByFileSizeLimitKeepsTheOldFile)
{
    spit(path("notes.ini"), "old content");
    // Runs in a child because the lowered limit and the ignored signal would stay with the
    // process, and an ordinary user cannot raise a hard limit again.
    std::string report = inChild(false, [&]() -> std::string {
        // By default this signal ends the process. When it is ignored, the write past the limit
        // fails with EFBIG, which the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return "setrlimit failed";
        // 100000 bytes against a limit of 4096: the write is stopped partway, after some of the
        // new text may already be in the temporary.
        WriteResult r = writeFileAtomic(path("notes.ini"), std::string(100000, 'x'));
        if (r.ok || r.error != EFBIG)
            return "ok=" + std::to_string(r.ok) + " error=" + std::to_string(r.error);
        return "";
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(slurp(path("notes.ini")), "old content");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"notes.ini"});
}

TEST_F(FileIoTest, WriteOnAFullDiskKeepsTheOldFile)
{
    RUN_AS_ROOT(qvtest::Needs::Root);  // a tmpfs of its own
    const std::string mnt = path("small");
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    // 64 KiB hold the old 10000 bytes with room to spare but not the 200000 of the second write,
    // which therefore runs into ENOSPC partway.
    ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // Recorded straight after the mount, so TearDown detaches it even when a later assertion ends
    // the test.
    mounted_ = mnt;
    const std::string file = mnt + "/notes.ini";
    const std::string old(10000, 'o');
    ASSERT_TRUE(writeFileAtomic(file, old).ok);

    WriteResult r = writeFileAtomic(file, std::string(200000, 'n'));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ENOSPC) << std::strerror(r.error);
    EXPECT_EQ(slurp(file), old);
    EXPECT_EQ(entries(mnt), std::vector<std::string>{"notes.ini"});

    // The failed attempt gave its space back.
    ASSERT_TRUE(writeFileAtomic(file, "fits").ok);
    EXPECT_EQ(slurp(file), "fits");
}

TEST(FileIoDescribe, ErrorTexts)
{
    // Errors that mean the same to a user share a text: EACCES with EPERM, and ENOSPC with EDQUOT.
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "找不到檔案或資料夾"},
        {EACCES, "權限不足"},
        {EPERM, "權限不足"},
        {ENOSPC, "磁碟空間不足"},
        {EDQUOT, "磁碟空間不足"},
        {EROFS, "檔案系統為唯讀"},
        {EISDIR, "這是一個資料夾"},
        {ENAMETOOLONG, "路徑太長"},
        {ENOTDIR, "路徑中有部分不是資料夾"},
        {EIO, "輸入輸出錯誤"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::describeError(c.error), c.text) << c.error;
    // Every value, those without a text of their own too, in Chinese: the system's own
    // text is English whatever the desktop's language.
    for (int e = 0; e < 140; ++e) {
        const std::string text = qv::describeError(e);
        EXPECT_FALSE(text.empty()) << e;
        // Looks for ASCII letters: the bytes of Chinese text in UTF-8 are all 0x80 or above and
        // are no letters in the C locale. The cast is needed because isalpha is undefined for
        // negative values, which such bytes are where char is signed.
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }), 0)
            << e << ": " << text;
    }
    // An error without a text of its own still gives its number, so that a report of it can be
    // traced.
    EXPECT_EQ(qv::describeError(ECHILD), "系統錯誤代碼 " + std::to_string(ECHILD));
}
