#pragma once
// The file that keeps pending reminders across restarts, and what becomes of each
// kept reminder at start. One line per reminder:
//
//   2026-12-21T06:30:00.000Z 1200000 購物清單
//
// the due time on the wall clock (UTC), the interval in milliseconds as it was set,
// and the note's name (its registry section, matched without regard to ASCII letter
// case). A first line "quorvane-reminders 1" names the format; lines starting with
// '#' and blank lines are ignored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

constexpr int kReminderFileVersion = 1;
// Read no further than this; a bigger file is not ours to trust, and a file that would
// be bigger is never written (it could not be read back). About 330,000 reminders.
constexpr std::size_t kMaxReminderFileBytes = 16u * 1024u * 1024u;

struct StoredReminder {
  std::string note;          // the note's name, as its section is spelt
  std::int64_t dueWallMs = 0;  // due time, milliseconds since 1970-01-01 00:00 UTC
  std::uint32_t intervalMs = 0;  // 1 .. 2^32 - 1
  bool operator==(const StoredReminder& o) const {
    return note == o.note && dueWallMs == o.dueWallMs && intervalMs == o.intervalMs;
  }
};

struct ReminderFileContents {
  std::vector<StoredReminder> entries;  // in file order
  struct Unreadable {
    std::size_t line = 0;  // 1-based
    std::string text;      // the line as it stands, cut to 80 bytes, not UTF-8-checked
    std::string whole;     // the whole line, to be kept
  };
  std::vector<Unreadable> unreadable;  // lines that are no reminder
  // Comment lines ('#') as they stand, but for the one this program writes under the header.
  std::vector<std::string> comments;
  int version = 0;                     // of the header; 0 when there is none
  bool newerVersion() const { return version > kReminderFileVersion; }
};

// Reads every line that is a whole reminder; the others are listed. Never fails.
// Lines may end in LF, CR LF or CR. An entry is refused when its time is not of the
// form YYYY-MM-DDTHH:MM:SS[.mmm]Z (years 1970-9999), its interval is not a decimal
// number in 1 .. 2^32 - 1, or its name is empty or not UTF-8 text.
ReminderFileContents parseReminderFile(std::string_view bytes);

// The header, then one line per entry, then the other lines kept (comments of whoever
// edited the file, lines that could not be read, already written as comments), each LF-ended.
std::string serializeReminderFile(const std::vector<StoredReminder>& entries,
                                  const std::vector<std::string>& otherLines = {});

// The lines serializeReminderFile writes: the header (two lines) and one reminder's line,
// each LF-ended, so that a writer can keep each reminder's line made once.
std::string reminderFileHeader();
std::string reminderLine(const StoredReminder& e);

// A line that is no reminder, kept in the file as a comment so that nothing of it is lost
// and it is not read as a reminder again: "# 無法讀取：<line>".
std::string unreadableAsComment(std::string_view line);

// "2026-12-21T06:30:00.000Z"; and back (false when not of that form).
std::string formatUtc(std::int64_t wallMs);
bool parseUtc(std::string_view text, std::int64_t& wallMs);

// Section names match as the registry matches them: ASCII letters without case.
bool sameNoteName(std::string_view a, std::string_view b);

// What is done with a kept reminder at start.
struct RestorePlan {
  struct Item {
    StoredReminder entry;
    std::uint32_t remainingMs = 0;  // pending: time left (1 .. interval)
    std::int64_t firesAtWallMs = 0;  // now + remainingMs: when it really fires
  };
  std::vector<Item> pending;  // in file order
  // Due while the program was not running: each fires once right after start, in
  // the order they were due (the earliest first).
  std::vector<StoredReminder> missed;
  std::vector<StoredReminder> dropped;  // their note no longer exists
};

// noteExists(name) tells whether a note of that name (letter case aside) is on
// screen. The time left is due - now, at most the interval (the wall clock was set
// back, or the file edited by hand) and at least 1 ms; at or after due it is missed.
// A reminder never waits longer than it was set for: one whose due time lies further
// ahead than its interval fires an interval after now (firesAtWallMs), and that is
// the time listed and written from then on.
template <typename NoteExists>
RestorePlan planRestore(const std::vector<StoredReminder>& entries, NoteExists noteExists, std::int64_t nowWallMs);

// The reminders listed for the user, the nearest first; equal times keep their order.
std::vector<StoredReminder> nearestFirst(std::vector<StoredReminder> entries);

// The due time as the user reads it, in local time: "14:30" when it is on the same
// day as now, else "12月20日 14:30" (another year: "2025年12月20日 14:30").
std::string formatDueTime(std::int64_t dueWallMs, std::int64_t nowWallMs);

// --- implementation of the template

RestorePlan planRestoreImpl(const std::vector<StoredReminder>& entries, const std::vector<bool>& exists,
                            std::int64_t nowWallMs);

template <typename NoteExists>
RestorePlan planRestore(const std::vector<StoredReminder>& entries, NoteExists noteExists, std::int64_t nowWallMs) {
  std::vector<bool> exists;
  exists.reserve(entries.size());
  for (const StoredReminder& e : entries) exists.push_back(bool(noteExists(e.note)));
  return planRestoreImpl(entries, exists, nowWallMs);
}

}  // namespace qv
