// Deleted notes kept for 「復原」: read back as written, their section appended to the
// notes list as it was, forgotten after a month.
#include "core/deleted_notes.h"
#include "core/ini_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// Follows a deleted note through its life: turned into bytes and read back, its section put into a
// notes list under a free name, and kept in a folder until it is too old. One sample with awkward
// text feeds the round trip and the folder test. The present time is passed in as kNow, so ages
// don't depend on the day the tests run.
constexpr std::int64_t kDay = 24ll * 3600 * 1000;
constexpr std::int64_t kNow = 1798000000000;

// Real line breaks stand beside literal backslashes: firstLine ends in a backslash and the letter
// n, which must not come back as a line break.
qv::DeletedNote sample() {
    qv::DeletedNote n;
    n.whenMs = kNow;
    n.name = "購物 \\ list";
    n.section = "[購物 \\ list]\r\n; mine\r\nComponent=1\r\nFileName=a\nb.txt\r\n";
    n.filePath = "/home/u/a\nb.txt";
    n.firstLine = "milk\\n";
    n.reminders = {{"", kNow + 3600000, 3600000}, {"", kNow + 60000, 900000}};
    return n;
}

TEST(DeletedNotes, ReadBackAsWrittenAndForeignBytesAreNotOne) {
    const qv::DeletedNote n = sample();
    qv::DeletedNote back;
    ASSERT_TRUE(qv::parseDeleted(qv::serializeDeleted(n), back));
    EXPECT_EQ(back.name, n.name);
    EXPECT_EQ(back.section, n.section);
    EXPECT_EQ(back.filePath, n.filePath);
    EXPECT_EQ(back.firstLine, n.firstLine);
    EXPECT_EQ(back.whenMs, n.whenMs);
    ASSERT_EQ(back.reminders.size(), 2u);
    EXPECT_EQ(back.reminders[0].dueWallMs, kNow + 3600000);
    // The sample's reminders name no note; reading them back fills in the note's own name.
    EXPECT_EQ(back.reminders[1].note, n.name);
    const std::string whole = qv::serializeDeleted(n);
    // A file one byte short or one byte too long is refused, as are empty input and a plain notes
    // list.
    for (const std::string& bad : {std::string(), std::string("[A]\nFileName=x\n"), whole.substr(0, whole.size() - 1),
                                   whole + "x"})
        EXPECT_FALSE(qv::parseDeleted(bad, back)) << bad;
}

TEST(DeletedNotes, TheSectionGoesBackAtTheEndByteForByteUnderAFreeName) {
    const std::string section = "[ B ]  ; x\r\nComponent = 1\r\n; note\r\nFileName=b.txt\r\n\r\n";
    const struct {
        const char* what;
        std::string registry, name, expected;
    } cases[] = {
        {"its own name", "[A]\nFileName=a\n", "B", "[A]\nFileName=a\n" + section},
        {"a last line without a break", "[A]\r\nFileName=a", "B", "[A]\r\nFileName=a\r\n" + section},
        {"an empty list", "", "B", section},
        {"its name taken", "[A]\n", "B 2", "[A]\n[B 2]  ; x\r\nComponent = 1\r\n; note\r\nFileName=b.txt\r\n\r\n"},
    };
    // Only the bracketed name may change: with B taken, "[ B ]  ; x" becomes "[B 2]  ; x". An
    // unfinished last line gets its break first, or the header would run on from FileName=a.
    for (const auto& c : cases) {
        const std::string out = qv::appendSection(c.registry, section, c.name);
        EXPECT_EQ(out, c.expected) << c.what;
        const qv::IniDocument doc = qv::IniDocument::parse(out);
        EXPECT_EQ(doc.readString(c.name, "FileName").value_or(""), "b.txt") << c.what;
    }
    const auto taken = [](const std::string& n) { return n == "B" || n == "B 2"; };
    EXPECT_EQ(qv::freeNoteName("B", taken), "B 3");
    EXPECT_EQ(qv::freeNoteName("C", taken), "C");
    // The section as the list holds it.
    const qv::IniDocument doc = qv::IniDocument::parse("[A]\nx=1\n" + section + "[C]\n");
    // Names match whatever their case, and the text runs up to the next header, blank line
    // included.
    EXPECT_EQ(doc.sectionText("b").value_or(""), section);
    EXPECT_FALSE(doc.sectionText("D"));
}

TEST(DeletedNotes, KeptInAFolderOfTheirOwnNewestFirstAndForgottenAfterAMonth) {
    char t[] = "/tmp/qv-deleted-XXXXXX";
    // mkdtemp writes the real name into t; state and deleted don't exist yet, so keepDeleted has
    // to make both.
    const std::string dir = std::string(::mkdtemp(t)) + "/state/deleted";
    qv::DeletedNote old = sample(), recent = sample();
    old.whenMs = kNow - 31 * kDay;
    recent.whenMs = kNow - kDay;
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xe7\xad\x86";
    recent.name = longName;  // a name far past NAME_MAX in bytes
    qv::DeletedNote newest = sample();
    ASSERT_EQ(qv::keepDeleted(dir, old), 0);
    ASSERT_EQ(qv::keepDeleted(dir, recent), 0);
    ASSERT_EQ(qv::keepDeleted(dir, newest), 0);
    std::ofstream(dir + "/readme.txt") << "not ours";
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    const auto list = qv::listDeleted(dir, kNow);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].whenMs, kNow);
    EXPECT_EQ(list[1].name, longName);
    // keepDeleted must have filled in the id: with an empty one this path would be the folder
    // itself, which exists.
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + old.id)) << "a month old: forgotten";
    EXPECT_TRUE(std::filesystem::exists(dir + "/readme.txt"));
    qv::forgetDeleted(dir, list[0].id);
    EXPECT_EQ(qv::listDeleted(dir, kNow).size(), 1u);
    std::filesystem::remove_all(std::string(t));
}

}  // namespace
