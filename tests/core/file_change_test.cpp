// The write that replaces a file only when it is still the one we last read or wrote:
// another program's change, made before or at a random moment during our write, is
// never written over; a change of mode or links alone is not a change of the text.
#include "core/file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives "", the same as an empty one, so the "removed" case below can
// compare the path before and after a refused write.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another program's ways of writing a file.
enum class Other { InPlace, ByRename };

// InPlace truncates and rewrites the file that is there, so the inode stays; ByRename puts a new
// inode under the path. True means that each step worked, so callers can assert on it.
bool otherWrites(const std::string& path, const std::string& bytes, Other how)
{
    // The side file lies in the same folder, which keeps the rename within one file system, and
    // its name lacks ".quorvane-", so leftovers() does not count it.
    const std::string to = how == Other::InPlace ? path : path + ".other-tmp";
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close stands left of && so that the descriptor is closed even after a short write.
    ok = ::close(fd) == 0 && ok;
    if (how == Other::ByRename)
        ok = ::rename(to.c_str(), path.c_str()) == 0 && ok;
    return ok;
}

// Counts the names that hold the writer's ".quorvane-" mark. A folder that cannot be opened counts
// as 0.
int leftovers(const std::string& dir)
{
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            n += std::string(e->d_name).find(".quorvane-") != std::string::npos;
        ::closedir(d);
    }
    return n;
}

class FileChange : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/qv-file-change-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/n.txt";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    qv::FileState readState()
    {
        const qv::ReadResult r = qv::readFileBounded(file, 1u << 30);
        EXPECT_EQ(r.status, qv::ReadResult::Ok);
        return r.state;
    }
    std::string dir, file;
};

TEST_F(FileChange, WrittenWhenTheFileIsAsRecordedAndTheNewStateComesFromOurWrite)
{
    ASSERT_TRUE(otherWrites(file, "old", Other::InPlace));
    const qv::FileState read = readState();
    const qv::WriteResult w = qv::writeFileAtomic(file, "new text", &read);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(slurp(file), "new text");
    EXPECT_TRUE(qv::stillAsRecorded(file, w.written));
    // A second write on the state of the first goes through too.
    const qv::WriteResult again = qv::writeFileAtomic(file, "newer", &w.written);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(qv::stillAsRecorded(file, again.written));
    // Another program's write just after ours is seen.
    ASSERT_TRUE(otherWrites(file, "theirs", Other::InPlace));
    // "theirs" has 6 bytes and "newer" 5, so the sizes differ even if both writes fall within one
    // tick of the file system's clock.
    EXPECT_FALSE(qv::stillAsRecorded(file, again.written));
    EXPECT_EQ(leftovers(dir), 0);
}

TEST_F(FileChange, AnotherProgramsChangeIsNotWrittenOver)
{
    const struct {
        const char* name;
        std::function<bool(const std::string&)> change;
    } cases[] = {
        {"in place", [](const std::string& f) { return otherWrites(f, "theirs", Other::InPlace); }},
        {"by rename", [](const std::string& f) { return otherWrites(f, "theirs", Other::ByRename); }},
        {"same size, mtime set back",
         [](const std::string& f) {
             // "THE" is as long as "old", the inode stays and the times are put back, so size,
             // inode and mtime all match the record. The ctime cannot be set this way and still
             // tells of the change.
             struct stat st {};
             ::stat(f.c_str(), &st);
             // Taken before the write, in the order utimensat wants: access time, then
             // modification time.
             const struct timespec t[2] = {st.st_atim, st.st_mtim};
             return otherWrites(f, "THE", Other::InPlace) && ::utimensat(AT_FDCWD, f.c_str(), t, 0) == 0;
         }},
        {"removed", [](const std::string& f) { return ::unlink(f.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(otherWrites(file, "old", Other::InPlace));
        const qv::FileState read = readState();
        ASSERT_TRUE(c.change(file));
        // Read after the change, so the check below asks for the other program's text, or "" where
        // the file was removed.
        const std::string before = slurp(file);
        const qv::WriteResult w = qv::writeFileAtomic(file, "ours", &read);
        EXPECT_FALSE(w.ok);
        EXPECT_TRUE(w.changedOnDisk);
        // A refusal because of a change is told by changedOnDisk alone; error stays 0, so callers
        // can tell it from a failed system call.
        EXPECT_EQ(w.error, 0);
        EXPECT_EQ(slurp(file), before);
        EXPECT_EQ(leftovers(dir), 0);
    }
}

TEST_F(FileChange, AFileThatCameMeanwhileIsNotReplaced)
{
    const qv::FileState absent;  // nothing was there
    ASSERT_TRUE(otherWrites(file, "theirs", Other::InPlace));
    // Passing the empty state is not the same as passing no state: it demands that the name is
    // still free.
    const qv::WriteResult w = qv::writeFileAtomic(file, "ours", &absent);
    EXPECT_TRUE(w.changedOnDisk);
    EXPECT_EQ(slurp(file), "theirs");
    const qv::WriteResult made = qv::writeFileAtomic(dir + "/new.txt", "ours", &absent);
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(slurp(dir + "/new.txt"), "ours");
}

// These calls move the ctime but leave the bytes, size and mtime alone. A comparison resting on
// the ctime by itself would refuse the write here.
TEST_F(FileChange, AChangeOfModeOrLinksAloneIsNotAChangeOfTheText)
{
    const struct {
        const char* name;
        std::function<bool(const std::string&)> change;
    } cases[] = {
        {"chmod", [](const std::string& f) { return ::chmod(f.c_str(), 0600) == 0; }},
        {"a new link", [](const std::string& f) { return ::link(f.c_str(), (f + ".link").c_str()) == 0; }},
        {"chown to the same owner", [](const std::string& f) { return ::chown(f.c_str(), ::geteuid(), ::getegid()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rename brings in a fresh inode, so the mode and link count left by the previous case
        // do not carry over.
        ASSERT_TRUE(otherWrites(file, "old", Other::ByRename));
        ::unlink((file + ".link").c_str());
        const qv::FileState read = readState();
        ASSERT_TRUE(c.change(file));
        EXPECT_TRUE(qv::stillAsRecorded(file, read));
        const qv::WriteResult w = qv::writeFileAtomic(file, "ours", &read);
        EXPECT_TRUE(w.ok) << w.error;
        EXPECT_EQ(slurp(file), "ours");
    }
}

// Another program writes at a random moment of our write of a big file; whatever the
// moment, its text is what the file holds in the end (it came after our reading).
TEST_F(FileChange, AChangeAtARandomMomentIsNeverWrittenOver)
{
    const int trials = std::getenv("QUORVANE_CHANGE_TRIALS") ? std::atoi(std::getenv("QUORVANE_CHANGE_TRIALS")) : 200;
    // 2 MiB, so that the write takes long enough for a change to land in the middle of it.
    const std::string ours(2u << 20, 'o');
    // The fixed seed gives the same delays on each run; the scheduling of the threads still
    // varies.
    std::mt19937 random(12345);
    int aborted = 0, written = 0;
    for (int t = 0; t < trials; ++t) {
        const Other how = t % 2 ? Other::ByRename : Other::InPlace;
        ASSERT_TRUE(otherWrites(file, "old", Other::InPlace));
        // Must come before the thread starts: the test relies on their change being later than
        // this reading.
        const qv::FileState read = readState();
        // The trial number keeps the text of an earlier trial from passing for this one's.
        const std::string theirs = "theirs " + std::to_string(t);
        // From 0 to 19999 microseconds, to fall before, during or after the write.
        const int delayUs = int(random() % 20000);
        // The lambda holds references to locals of this round, so the join has to come before any
        // assertion that could leave the loop body.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            otherWrites(file, theirs, how);
        });
        const qv::WriteResult w = qv::writeFileAtomic(file, ours, &read);
        other.join();
        // Both outcomes are right, depending on who came first; a system error is not.
        ASSERT_TRUE(w.ok || w.changedOnDisk) << w.error;
        (w.ok ? written : aborted) += 1;
        // Written before their change came (theirs then lies over ours), or not written at all.
        ASSERT_EQ(slurp(file), theirs) << "trial " << t << (w.ok ? ", written" : ", not written");
    }
    // No assertion on the split, since it depends on the machine. It shows whether the delays
    // reached both outcomes.
    std::printf("%d trials: %d not written (their change came first), %d written before it\n", trials, aborted,
                written);
    EXPECT_EQ(leftovers(dir), 0);
}

TEST(ConflictCopy, NameBesideTheNote)
{
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026, "202612"
    // in the name.
    std::tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 21;
    when.tm_hour = 9;
    when.tm_min = 30;
    when.tm_sec = 12;
    const auto none = [](const std::string&) { return false; };
    EXPECT_EQ(qv::conflictCopyPath("/n/shopping.txt", when, none), "/n/shopping.quorvane-conflict-20261221-093012.txt");
    EXPECT_EQ(qv::conflictCopyPath("/n/todo", when, none), "/n/todo.quorvane-conflict-20261221-093012");
    // A leading dot does not begin an extension, so the mark goes at the end; in "a.b.log" the
    // last dot counts.
    EXPECT_EQ(qv::conflictCopyPath("/n/.hidden", when, none), "/n/.hidden.quorvane-conflict-20261221-093012");
    EXPECT_EQ(qv::conflictCopyPath("a.b.log", when, none), "a.b.quorvane-conflict-20261221-093012.log");
    // The predicate answers "taken" for the first two candidates and "free" for the third, which
    // is the one with " 3" before the extension.
    int asked = 0;
    const auto twoTaken = [&](const std::string&) { return ++asked <= 2; };
    EXPECT_EQ(qv::conflictCopyPath("/n/s.txt", when, twoTaken), "/n/s.quorvane-conflict-20261221-093012 3.txt");
}

}  // namespace
