// Earlier versions of a note: the thinning as they age, their names, and the store as
// the atomic write hands it the file it replaced.
#include "core/file_io.h"
#include "core/versions.h"
#include "support/AsRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kMin = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kNow = 1798000000000;  // a fixed moment, ms since 1970

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class TempDir {
public:
    TempDir() {
        char t[] = "/tmp/qv-versions-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

std::vector<qv::VersionEntry> at(const std::vector<std::int64_t>& ages, std::int64_t size = 10) {
    std::vector<qv::VersionEntry> v;
    for (std::int64_t a : ages) v.push_back({"", kNow - a, size, 0});
    return v;
}

int kept(const std::vector<bool>& k) { return int(std::count(k.begin(), k.end(), true)); }

TEST(VersionThinning, KeepsTheLastDayThenOneADayThenOneAWeek) {
    const struct {
        const char* what;
        std::vector<std::int64_t> ages;
        std::vector<bool> keep;
    } cases[] = {
        {"all of the last day", {1 * kMin, 6 * kMin, 5 * kHour, 23 * kHour}, {true, true, true, true}},
        // 2 days ago: two in one calendar day, the newer stays.
        {"one of each day after the first", {2 * kDay + kHour, 2 * kDay + kHour + 5 * kMin}, {true, false}},
        {"one a week after a month", {40 * kDay, 40 * kDay + 10 * kMin, 40 * kDay + 2 * kHour}, {true, false, false}},
        {"none after a year, but the newest", {400 * kDay, 500 * kDay}, {true, false}},
        {"the newest stays whatever its age", {800 * kDay}, {true}},
    };
    for (const auto& c : cases) {
        std::vector<qv::VersionEntry> v = at(c.ages);
        // A day's buckets are calendar days: the cases sit well inside one.
        EXPECT_EQ(qv::thinVersions(v, kNow, 1000), c.keep) << c.what;
    }
}

TEST(VersionThinning, SizeOfANotesVersionsIsBoundedOldestFirstAndAnEmptiedNoteKeepsItsPast) {
    // Twenty-five versions of 1 MB in the last day, the note now 1 MB: 20 stay, the newest ones.
    std::vector<std::int64_t> ages;
    for (int i = 0; i < 25; ++i) ages.push_back(i * 10 * kMin);
    auto keep = qv::thinVersions(at(ages, 1 << 20), kNow, 1 << 20);
    EXPECT_EQ(kept(keep), 20);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(keep[size_t(i)], i < 20) << i;
    // The user emptied the note: its versions are not thrown away with its size.
    keep = qv::thinVersions(at({kMin, 2 * kMin, 3 * kMin}, 1000), kNow, 0);
    EXPECT_EQ(kept(keep), 3);
    // One version bigger than the share: still kept, as the newest.
    keep = qv::thinVersions(at({kMin, 2 * kMin}, 100 << 20), kNow, 10);
    EXPECT_EQ(keep, (std::vector<bool>{true, false}));
}

TEST(VersionThinning, TenThousandAutosavesOverAMonthLeaveAtMostTheThinnedSet) {
    // A version every five minutes for 35 days, thinned as it goes, as the writer does.
    std::vector<qv::VersionEntry> v;
    const std::int64_t start = kNow - 35 * kDay;
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t t = start + i * 5 * kMin;
        v.push_back({"", t, 100, 0});
        const auto keep = qv::thinVersions(v, t, 100);
        std::vector<qv::VersionEntry> next;
        for (size_t j = 0; j < v.size(); ++j)
            if (keep[j]) next.push_back(v[j]);
        v.swap(next);
    }
    // The last day (288 at most), then one a day for 30 days, then one a week.
    EXPECT_LE(v.size(), 288u + 1 + 30 + 53);
    EXPECT_GE(v.size(), 250u);
}

TEST(VersionThinning, TheWholeStoreIsBoundedOldestFirstKeepingEachNotesNewest) {
    std::vector<std::vector<qv::VersionEntry>> notes = {at({kMin, 3 * kDay}, 60), at({2 * kDay, 5 * kDay}, 60)};
    // 240 bytes, 150 allowed: the oldest (5 days, note 2) goes, then the next (3 days, note 1).
    const auto drop = qv::overTotal(notes, 150);
    ASSERT_EQ(drop.size(), 2u);
    EXPECT_EQ(drop[0], std::make_pair(size_t(1), size_t(1)));
    EXPECT_EQ(drop[1], std::make_pair(size_t(0), size_t(1)));
    // However small the allowance, each note's newest stays.
    EXPECT_EQ(qv::overTotal(notes, 0).size(), 2u);
}

TEST(VersionNames, AreBoundedReadBackAndForeignNamesAreNotOurs) {
    qv::VersionEntry e;
    const std::string n = qv::versionName(kNow + 123, 0xabcdef);
    ASSERT_TRUE(qv::parseVersionName(n, e)) << n;
    EXPECT_EQ(e.whenMs, kNow + 123);
    EXPECT_EQ(e.hash, 0xabcdefu);
    for (const char* foreign : {"notes.txt", "20261221-101010-000-zzzzzzzzzzzzzzzz.txt", ".path", "x"})
        EXPECT_FALSE(qv::parseVersionName(foreign, e)) << foreign;
    // A note's folder: within NAME_MAX for any name, never cut inside a character, never hidden.
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "\xe7\xad\x86";  // 筆, three bytes
    for (const std::string& p : {"/a/" + longName + ".txt", std::string("/a/.hidden"), std::string("/a/b.txt")}) {
        const std::string f = qv::noteFolderName(p);
        EXPECT_LE(f.size(), 255u) << p;
        EXPECT_NE(f[0], '.') << p;
        if (p.size() > 300) {
            EXPECT_EQ((f.size() - 17) % 3, 0u) << "cut inside a character: " << f;
        }
    }
    EXPECT_NE(qv::noteFolderName("/a/b.txt"), qv::noteFolderName("/c/b.txt"));
}

class VersionStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::int64_t clock = kNow;
    std::string note() { return dir.path + "/note.txt"; }
    std::string root() { return dir.path + "/state/quorvane/versions"; }
    qv::VersionStore store{"", {}};
    std::unique_ptr<qv::VersionStore> make() {
        return std::make_unique<qv::VersionStore>(root(), [this] { return clock; });
    }
    // An autosave's write: the replaced file kept when one is due, then thinned.
    qv::WriteResult save(qv::VersionStore& s, const std::string& bytes, const qv::FileState& expected, bool* kept = nullptr) {
        bool k = false;
        qv::KeepReplaced keep;
        if (s.due(note()))
            keep = [&](int fd, const std::string& name) { k = s.keepReplaced(note(), fd, name, expected.hash); };
        qv::WriteResult w = qv::writeFileAtomic(note(), bytes, &expected, keep);
        if (k) s.thin(note(), std::int64_t(bytes.size()));
        if (kept) *kept = k;
        return w;
    }
};

TEST_F(VersionStoreTest, TheFileAWriteReplacesBecomesTheVersionItselfFirstInARunAndAfterFiveMinutes) {
    spit(note(), "the old text\n");
    qv::ReadResult r = qv::readFileBounded(note(), 1 << 20);
    struct stat before {};
    ASSERT_EQ(::stat(note().c_str(), &before), 0);
    auto s = make();
    bool kept = false;
    qv::WriteResult w = save(*s, "typed over\n", r.state, &kept);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(kept);
    auto list = s->list(note());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(slurp(s->pathOf(note(), list[0].name)), "the old text\n");
    // Not a copy: the very file that was swapped out.
    struct stat version {};
    ASSERT_EQ(::stat(s->pathOf(note(), list[0].name).c_str(), &version), 0);
    EXPECT_EQ(version.st_ino, before.st_ino);
    EXPECT_EQ(version.st_mode & 0777, before.st_mode & 0777);
    struct stat folder {};
    ASSERT_EQ(::stat(root().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // The next writes within five minutes keep nothing; the first after them does.
    clock += 4 * kMin;
    w = save(*s, "typed over more\n", w.written, &kept);
    ASSERT_TRUE(w.ok);
    EXPECT_FALSE(kept);
    clock += 2 * kMin;
    w = save(*s, "and more\n", w.written, &kept);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(kept);
    list = s->list(note());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(slurp(s->pathOf(note(), list[0].name)), "typed over more\n");  // newest first
    EXPECT_EQ(slurp(note()), "and more\n");

    // A new run: its first write keeps what it replaces, whenever the last was.
    auto again = make();
    clock += kMin;
    w = save(*again, "next run\n", w.written, &kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(again->list(note()).size(), 3u);
    // The same text as the newest is not kept twice.
    EXPECT_FALSE(again->keepBytes(note(), "and more\n"));
    EXPECT_TRUE(again->keepBytes(note(), "something else\n"));
    const auto paths = again->notesWithVersions();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], note());
}

TEST_F(VersionStoreTest, ForeignFilesAreSaidOnceLeftAloneAndNotCounted) {
    spit(note(), "one\n");
    auto s = make();
    ASSERT_TRUE(s->keepBytes(note(), "zero\n"));
    const std::string folder = root() + "/" + qv::noteFolderName(note());
    spit(folder + "/readme.txt", "not a version");
    ::symlink("/etc/passwd", (folder + "/20261221-101010-000-0000000000000000.txt").c_str());
    EXPECT_EQ(s->list(note()).size(), 1u);
    const qv::VersionProblem p = s->takeProblem();
    EXPECT_TRUE(p.foreign);
    EXPECT_EQ(p.where, folder);
    s->thin(note(), 4);
    s->list(note());
    EXPECT_FALSE(s->takeProblem().foreign) << "said once";
    EXPECT_EQ(slurp(folder + "/readme.txt"), "not a version");
}

TEST_F(VersionStoreTest, AStoreThatCannotBeWrittenIsSaidOnceAndTheWriteGoesOn) {
    RUN_WITHOUT_ROOT();
    spit(note(), "old\n");
    std::filesystem::create_directories(root());
    ASSERT_EQ(::chmod(root().c_str(), 0500), 0);
    auto s = make();
    qv::ReadResult r = qv::readFileBounded(note(), 1 << 20);
    bool kept = true;
    qv::WriteResult w = save(*s, "new\n", r.state, &kept);
    ASSERT_TRUE(w.ok) << std::strerror(w.error);
    EXPECT_FALSE(kept);
    EXPECT_EQ(slurp(note()), "new\n");
    const qv::VersionProblem p = s->takeProblem();
    EXPECT_EQ(p.error, EACCES);
    clock += 10 * kMin;
    w = save(*s, "newer\n", w.written);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(s->takeProblem().error, 0) << "said once";
    // A link put in the store's place is not followed.
    ::chmod(root().c_str(), 0700);
    std::filesystem::remove_all(root());
    std::filesystem::create_directories(dir.path + "/elsewhere");
    ASSERT_EQ(::symlink((dir.path + "/elsewhere").c_str(), root().c_str()), 0);
    auto linked = make();
    EXPECT_FALSE(linked->keepBytes(note(), "x\n"));
    const int e = linked->takeProblem().error;
    EXPECT_TRUE(e == ELOOP || e == ENOTDIR) << e;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/elsewhere"));
}

TEST_F(VersionStoreTest, AFullStoreIsSaidAndTheNoteIsWrittenAllTheSame) {
    RUN_AS_ROOT(qvtest::Needs::Root);  // a tmpfs of its own
    std::filesystem::create_directories(root());
    ASSERT_EQ(::mount("tmpfs", root().c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // The store on another file system than the note: a version there is a copy.
    const std::string big(200 * 1024, 'x');
    spit(note(), big);
    qv::ReadResult r = qv::readFileBounded(note(), 1 << 20);
    auto s = make();
    bool kept = true;
    qv::WriteResult w = save(*s, "short now\n", r.state, &kept);
    EXPECT_TRUE(w.ok) << std::strerror(w.error);
    EXPECT_FALSE(kept);
    EXPECT_EQ(slurp(note()), "short now\n");
    EXPECT_EQ(s->takeProblem().error, ENOSPC);
    // No half-copied version is left to be shown.
    EXPECT_TRUE(s->list(note()).empty());
    // A small one fits, copied across.
    clock += 10 * kMin;
    w = save(*s, "shorter\n", w.written, &kept);
    EXPECT_TRUE(kept);
    ASSERT_EQ(s->list(note()).size(), 1u);
    EXPECT_EQ(slurp(s->pathOf(note(), s->list(note())[0].name)), "short now\n");
    ::umount(root().c_str());
}

}  // namespace
