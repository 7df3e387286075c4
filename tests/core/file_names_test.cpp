// Every name the program makes fits a file name's length, shortened on a character
// boundary with its mark and extension kept; a name that cannot be made says so.
#include "core/file_io.h"
#include "core/file_names.h"
#include "core/text_note.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kCjk = "筆";  // three bytes

TEST(FileNames, AreShortenedOnACharacterBoundaryKeepingMarkAndExtension)
{
    const struct {
        const char* what;
        std::string stem, mark, ext;
        std::string want;  // "" : none can be made
    } cases[] = {
        {"fits as it is", "shopping", ".quorvane-conflict-20261221-093012", ".txt",
         "shopping.quorvane-conflict-20261221-093012.txt"},
        {"exactly 255 bytes", repeat("a", 251), "", ".txt", repeat("a", 251) + ".txt"},
        {"one byte over", repeat("a", 252), "", ".txt", repeat("a", 251) + ".txt"},
        // 80 CJK characters (240 bytes), a mark of 34 and ".txt": 217 bytes of room, 72 characters.
        {"CJK, never half a character", repeat(kCjk, 80), ".quorvane-conflict-20261221-093012", ".txt",
         repeat(kCjk, 72) + ".quorvane-conflict-20261221-093012.txt"},
        {"CJK plus a CJK mark", repeat(kCjk, 73), "（另一版本 20261221-093012）", ".txt",
         repeat(kCjk, 72) + "（另一版本 20261221-093012）.txt"},
        {"mixed widths", "a" + repeat(kCjk, 90), "", "", "a" + repeat(kCjk, 84)},
        {"no room for any stem", "x", repeat("m", 252), ".txt", ""},
        {"nothing at all", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> name = qv::boundedName(c.stem, c.mark, c.ext);
        if (c.want.empty()) {
            EXPECT_FALSE(name) << *name;
            continue;
        }
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.want);
        EXPECT_LE(name->size(), qv::kNameMaxBytes);
        EXPECT_TRUE(qv::isCleanUtf8(*name));
    }
    // A broken sequence is cut byte by byte, never read past.
    EXPECT_EQ(qv::utf8Prefix("ab\xE7\xAD", 3), "ab\xE7");
    EXPECT_EQ(qv::utf8Prefix("ab" + kCjk, 4), "ab");
    EXPECT_EQ(qv::utf8Prefix("ab" + kCjk, 5), "ab" + kCjk);
    EXPECT_EQ(qv::splitExtension("a.b.log").ext, ".log");
    EXPECT_EQ(qv::splitExtension(".hidden").stem, ".hidden");
}

class MadeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quorvane-names-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

// The copy kept beside a note with a long name, and the temporary its write goes through,
// are files that can be made.
TEST_F(MadeNames, TheCopyAndTheTemporaryOfANoteWithALongNameCanBeMade)
{
    std::tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 21;
    for (int chars : {70, 80, 83}) {
        SCOPED_TRACE(chars);
        const std::string note = dir_ + "/" + repeat(kCjk, chars) + ".txt";
        const qv::WriteResult w = qv::writeFileAtomic(note, "text");
        ASSERT_TRUE(w.ok) << w.error;
        const std::string copy = qv::conflictCopyPath(note, when, [](const std::string& name) {
            struct stat st;
            return ::lstat(name.c_str(), &st) == 0;
        });
        ASSERT_FALSE(copy.empty());
        const std::string base = copy.substr(dir_.size() + 1);
        EXPECT_LE(base.size(), qv::kNameMaxBytes);
        EXPECT_TRUE(qv::isCleanUtf8(base));
        EXPECT_NE(base.find(".quorvane-conflict-20261221-000000"), std::string::npos) << base;
        EXPECT_EQ(base.substr(base.size() - 4), ".txt");
        const qv::FileState absent;
        const qv::WriteResult c = qv::writeFileAtomic(copy, "theirs", &absent);
        EXPECT_TRUE(c.ok) << c.error;
    }
    // Every name in the folder is clean text: no temporary was cut inside a character.
    DIR* d = ::opendir(dir_.c_str());
    ASSERT_NE(d, nullptr);
    int files = 0;
    while (const dirent* e = ::readdir(d)) {
        EXPECT_TRUE(qv::isCleanUtf8(e->d_name)) << e->d_name;
        files += e->d_name[0] != '.';
    }
    ::closedir(d);
    EXPECT_EQ(files, 6);
}

// No free name left is said, not searched for without end.
TEST(FileNames, NoFreeNameIsAnEmptyAnswerNotALoop)
{
    std::tm when {};
    int asked = 0;
    const std::string none = qv::conflictCopyPath("/n/s.txt", when, [&](const std::string&) {
        ++asked;
        return true;
    });
    EXPECT_TRUE(none.empty());
    EXPECT_LT(asked, 1000);
    EXPECT_TRUE(qv::conflictCopyPath("/n/" + repeat("x", 230) + "." + repeat("e", 30), when,
                                     [](const std::string&) { return false; })
                    .size() <= 3 + qv::kNameMaxBytes);
}

}  // namespace
