// Tests of the kept-reminders file and what a start makes of it.
#include "core/reminder_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace qv {
namespace {

// 2026-12-21T06:30:00.000Z
constexpr std::int64_t kT = 1797834600000;

// Writing gives three digits of milliseconds; reading takes either none or exactly three, so ".5"
// is refused. Dates are checked against the calendar: February 29 exists in 2000 but not in 2026.
// Times before 1970 are refused, and the last one accepted here is the final millisecond of year
// 9999.
TEST(ReminderFileTime, UtcRoundTripsAndRefusesWhatIsNotATime) {
  EXPECT_EQ(formatUtc(kT), "2026-12-21T06:30:00.000Z");
  EXPECT_EQ(formatUtc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(formatUtc(951782400123), "2000-02-29T00:00:00.123Z");
  struct Case {
    const char* text;
    bool ok;
    std::int64_t ms;
  };
  const Case cases[] = {
      {"2026-12-21T06:30:00.000Z", true, kT},
      {"2026-12-21T06:30:00Z", true, kT},
      {"2026-12-21T06:30:00.250Z", true, kT + 250},
      {"2000-02-29T00:00:00.123Z", true, 951782400123},
      {"9999-12-31T23:59:59.999Z", true, 253402300799999},
      {"1970-01-01T00:00:00Z", true, 0},
      {"1969-12-31T23:59:59Z", false, 0},
      {"2026-02-29T00:00:00Z", false, 0},
      {"2026-13-01T00:00:00Z", false, 0},
      {"2026-12-21T24:00:00Z", false, 0},
      {"2026-12-21T06:60:00Z", false, 0},
      {"2026-12-21T06:30:00", false, 0},
      {"2026-12-21 06:30:00Z", false, 0},
      {"2026-12-21T06:30:00.5Z", false, 0},
      {"2026-12-21T06:30:00.000Zx", false, 0},
      {"+026-12-21T06:30:00Z", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t ms = -1;
    EXPECT_EQ(parseUtc(c.text, ms), c.ok) << c.text;
    // What ms holds after a refused text is not checked, so callers must look at the result first.
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

// The entries cover a name with spaces and punctuation, one name with two reminders, and the
// largest interval, 2^32 - 1. The third is due before the others yet must come back third: the
// file keeps the order it was given.
TEST(ReminderFile, WrittenFileReadsBackAsItWasAndEndsInLf) {
  const std::vector<StoredReminder> entries{
      {"購物清單", kT, 1200000},
      {"Work notes [x] ; = &", kT + 5, 1},
      {"購物清單", kT - 60000, 4294967295u},
  };
  const std::string bytes = serializeReminderFile(entries);
  // The header is 20 characters and its line break makes 21.
  EXPECT_EQ(bytes.substr(0, 21), "quorvane-reminders 1\n");
  // The name comes last on the line, so it can contain spaces without quoting.
  EXPECT_NE(bytes.find("\n2026-12-21T06:30:00.000Z 1200000 購物清單\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.back(), '\n');
  const ReminderFileContents back = parseReminderFile(bytes);
  EXPECT_EQ(back.entries, entries);
  EXPECT_TRUE(back.unreadable.empty());
  EXPECT_EQ(back.version, 1);
  EXPECT_FALSE(back.newerVersion());
  EXPECT_TRUE(parseReminderFile(serializeReminderFile({})).entries.empty());
}

// Damaged, hand-edited and newer files: what can be read is read, every other line is
// listed with its number.
TEST(ReminderFile, BadInputTable) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<StoredReminder> entries;
    // Counted from 1 over all lines, the header and blank ones included.
    std::vector<std::size_t> unreadableLines;
    // 0 when the file has no usable header; its reminders are read all the same.
    int version;
  };
  const StoredReminder a{"A", kT, 60000};
  const StoredReminder b{"B b", kT + 1000, 1000};
  const std::string good = "2026-12-21T06:30:00.000Z 60000 A";
  const Case cases[] = {
      {"empty", "", {}, {}, 0},
      {"header only", "quorvane-reminders 1\n", {}, {}, 1},
      {"no header (hand-written)", good + "\n", {a}, {}, 0},
      {"CR LF, blanks, tabs, comments, blank lines",
       "quorvane-reminders 1\r\n\r\n# mine\r\n  2026-12-21T06:30:00Z\t60000   A  \r\n", {a}, {}, 1},
      {"lone CR", "quorvane-reminders 1\r" + good + "\r2026-12-21T06:30:01Z 1000 B b", {a, b}, {}, 1},
      {"no line break at the end", good, {a}, {}, 0},
      {"newer version: the lines it knows", "quorvane-reminders 7\n" + good + "\nsnooze A 300000\n", {a}, {3}, 7},
      {"bad time", "quorvane-reminders 1\n2026-12-21 06:30 60000 A\n" + good + "\n", {a}, {2}, 1},
      {"interval 0, negative, too big, not a number",
       "2026-12-21T06:30:00Z 0 A\n2026-12-21T06:30:00Z -5 A\n2026-12-21T06:30:00Z 4294967296 A\n"
       "2026-12-21T06:30:00Z 1e3 A\n" + good + "\n",
       {a}, {1, 2, 3, 4}, 0},
      {"no name", "2026-12-21T06:30:00Z 60000\n2026-12-21T06:30:00Z 60000   \n", {}, {1, 2}, 0},
      {"name not UTF-8", "2026-12-21T06:30:00Z 60000 \xff\xfe\n" + good + "\n", {a}, {1}, 0},
      {"binary garbage and NUL", std::string("\x00\x01\x02garbage\n", 11) + good + "\n\x7f\x80", {a}, {1, 3}, 0},
      {"a second header is no reminder", "quorvane-reminders 1\nquorvane-reminders 1\n", {}, {2}, 1},
      {"header without its number", "quorvane-reminders\nquorvane-reminders x\n", {}, {1, 2}, 0},
      {"cut off mid-line", "quorvane-reminders 1\n" + good + "\n2026-12-21T06:3", {a}, {3}, 1},
  };
  for (const Case& c : cases) {
    const ReminderFileContents r = parseReminderFile(c.bytes);
    EXPECT_EQ(r.entries, c.entries) << c.what;
    std::vector<std::size_t> lines;
    for (const auto& u : r.unreadable) lines.push_back(u.line);
    EXPECT_EQ(lines, c.unreadableLines) << c.what;
    EXPECT_EQ(r.version, c.version) << c.what;
  }
}

// text is the short form for showing, cut to 80 characters.
TEST(ReminderFile, UnreadableLinesAreShownCutShort) {
  const std::string longLine(500, 'x');
  const ReminderFileContents r = parseReminderFile(longLine + "\n");
  ASSERT_EQ(r.unreadable.size(), 1u);
  EXPECT_EQ(r.unreadable[0].text, std::string(80, 'x'));
}

// The whole name must match; a common beginning is not enough.
TEST(ReminderNames, MatchAsTheRegistryDoes) {
  EXPECT_TRUE(sameNoteName("Shopping", "sHOPPING"));
  EXPECT_TRUE(sameNoteName("購物清單", "購物清單"));
  EXPECT_FALSE(sameNoteName("購物清單", "購物"));
  EXPECT_FALSE(sameNoteName("Ä", "ä"));  // ASCII letters only, as the registry
}

// Entries still due stay pending in the order of the file, those due at or before now are missed,
// and those whose note is gone are dropped even if their time lies ahead. "A" and "a" are the same
// note but keep separate reminders.
TEST(ReminderRestore, PendingMissedAndDroppedTable) {
  const std::int64_t now = kT;
  const std::vector<StoredReminder> entries{
      {"A", now + 18000, 20000},     // 18 s left
      {"gone", now + 5000, 20000},   // its note was deleted
      {"B", now - 4000, 8000},       // due 4 s ago
      {"a", now + 500000, 20000},    // clock set back: no more than its interval
      {"C", now - 90000000, 1000},   // due yesterday
      {"B", now, 1000},              // due this very moment
      {"A", now + 1, 5},             // 1 ms left
  };
  // The function passed in tells whether a note still exists.
  const RestorePlan plan = planRestore(
      entries, [](const std::string& n) { return n != "gone"; }, now);
  ASSERT_EQ(plan.pending.size(), 3u);
  EXPECT_EQ(plan.pending[0].entry, entries[0]);
  EXPECT_EQ(plan.pending[0].remainingMs, 18000u);
  EXPECT_EQ(plan.pending[1].entry, entries[3]);
  // 500000 ms are left by the clock, but a reminder never waits longer than its interval, so the
  // rest is cut to 20000.
  EXPECT_EQ(plan.pending[1].remainingMs, 20000u);
  EXPECT_EQ(plan.pending[1].firesAtWallMs, now + 20000);  // when it really fires, not its due time
  EXPECT_EQ(plan.pending[0].firesAtWallMs, now + 18000);
  EXPECT_EQ(plan.pending[2].remainingMs, 1u);
  // Each missed one once, the earliest first.
  ASSERT_EQ(plan.missed.size(), 3u);
  // Sorted by due time: C from yesterday, B from 4 s ago, then B due exactly now. Both reminders
  // of B stay.
  EXPECT_EQ(plan.missed[0], entries[4]);
  EXPECT_EQ(plan.missed[1], entries[2]);
  EXPECT_EQ(plan.missed[2], entries[5]);
  ASSERT_EQ(plan.dropped.size(), 1u);
  EXPECT_EQ(plan.dropped[0].note, "gone");
}

// x and z are both due at 30 and must stay in their original order, while w moves ahead of them
// from the end of the list.
TEST(ReminderList, NearestFirstKeepsTheOrderOfEqualTimes) {
  const std::vector<StoredReminder> in{{"x", 30, 1}, {"y", 10, 1}, {"z", 30, 2}, {"w", 20, 1}};
  const std::vector<StoredReminder> out = nearestFirst(in);
  EXPECT_EQ(out[0].note, "y");
  EXPECT_EQ(out[1].note, "w");
  EXPECT_EQ(out[2].note, "x");
  EXPECT_EQ(out[3].note, "z");
}

// The second argument is now, and it decides how much is shown: the time alone for the same local
// day, month and day for another day, the year too for another year. kT is 06:30 UTC, hence 14:30
// at UTC+8.
TEST(ReminderList, DueTimeInLocalTime) {
  // Copied into a string because the pointer from getenv may not survive the setenv below.
  const std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  // Tells an unset TZ from an empty one, which the copied string cannot.
  const bool hadTz = std::getenv("TZ") != nullptr;
  setenv("TZ", "CST-8", 1);  // UTC+8, no summer time; needs no time-zone files
  // Makes the C library take up the changed TZ.
  tzset();
  EXPECT_EQ(formatDueTime(kT, kT - 3600000), "14:30");
  // 59.999 s later is still 14:30: seconds are cut off, not rounded.
  EXPECT_EQ(formatDueTime(kT + 59999, kT), "14:30");
  EXPECT_EQ(formatDueTime(kT - 86400000, kT), "12月20日 14:30");
  // Eleven days after December 21 is January 1, so the year appears.
  EXPECT_EQ(formatDueTime(kT + 11 * 86400000LL, kT), "2027年1月1日 14:30");
  // 23:59 local on the 21st and 00:00 on the 22nd are different days.
  EXPECT_EQ(formatDueTime(kT + 34200000, kT), "12月22日 00:00");
  // TZ belongs to the whole process, so later tests would otherwise run in this zone.
  if (hadTz) {
    setenv("TZ", oldTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}


// Follows a file through reading, writing and reading again. The refused line goes back as a
// comment, so its text is kept but the next read no longer lists it as unreadable.
TEST(ReminderFile, OthersLinesAreKeptAndALineNotReadComesBackAsAComment) {
  const ReminderFileContents in = parseReminderFile(
      "quorvane-reminders 1\n# 到期時間 (UTC)  間隔毫秒  筆記名稱\n# mine\n2026-12-21T06:30:00Z 60000 A\nnot one\r\n");
  ASSERT_EQ(in.comments, std::vector<std::string>{"# mine"});  // our own heading is not theirs
  ASSERT_EQ(in.unreadable.size(), 1u);
  // The line break, here CR LF, is not part of the stored line.
  EXPECT_EQ(in.unreadable[0].whole, "not one");
  std::vector<std::string> other = in.comments;
  other.push_back(unreadableAsComment(in.unreadable[0].whole));
  const std::string out = serializeReminderFile(in.entries, other);
  const ReminderFileContents again = parseReminderFile(out);
  EXPECT_EQ(again.entries, in.entries);
  EXPECT_TRUE(again.unreadable.empty());
  // The comments come back unchanged and in order, so further rounds do not alter the converted
  // line again.
  EXPECT_EQ(again.comments, other);
  EXPECT_NE(out.find("not one"), std::string::npos);
}

}  // namespace
}  // namespace qv
