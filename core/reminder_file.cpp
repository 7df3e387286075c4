// The kept-reminders file: its lines read and written, and what a start makes of them.
#include "core/reminder_file.h"

#include "core/text_note.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qv {
namespace {

// Converts the text of the kept-reminders file to StoredReminder entries and back, and sorts the
// entries at start into pending, missed and dropped. Reading goes line by line: parseReminderFile
// takes out comments and the header, and parseEntry splits what is left and hands its parts to
// parseUtc and parseInterval. Writing goes the other way through reminderLine and formatUtc, whose
// form parseUtc reads back for the years 1970 to 9999. The code works on values passed in: it
// opens no file, and the current time is a parameter.
constexpr std::string_view kHeader = "quorvane-reminders";
constexpr std::int64_t kDayMs = 86400000;
// Compared as well as written: parseReminderFile leaves out a comment equal to this text. Once the
// wording changes, files written with the old wording hand that line back among the user's
// comments.
constexpr std::string_view kColumnsComment = "# 到期時間 (UTC)  間隔毫秒  筆記名稱";
constexpr std::string_view kUnreadablePrefix = "# 無法讀取：";

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so a leap day is the last day of its
  // shifted year and needs no special case.
  y -= m <= 2;
  // Rounds down for negative years too, since plain division would round towards zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that begins on 1 March. The 153 formula gives the days before each month: for
  // April, (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, by the same March-based years and 400-year eras.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term counts only on the era's final
  // day, 146096, and holds the result at 399 where it would otherwise be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year they were moved out of.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, as it indexes the table; parseUtc tests the month first.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Exactly n decimal digits at text[pos].
bool digits(std::string_view text, std::size_t pos, std::size_t n, unsigned& out) {
  // Also guards callers that have not yet checked the length, such as the first test in parseUtc.
  if (pos + n > text.size()) return false;
  unsigned v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + unsigned(text[i] - '0');
  }
  out = v;
  return true;
}

bool parseInterval(std::string_view text, std::uint32_t& out) {
  // 4294967295 has ten digits, so longer text is refused and v cannot overflow 64 bits. Leading
  // zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v == 0 || v > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// One reminder line: time, blanks, interval, blanks, name.
bool parseEntry(std::string_view line, StoredReminder& out) {
  const std::size_t s1 = line.find_first_of(" \t");
  if (s1 == std::string_view::npos) return false;
  std::string_view rest = trimBlanks(line.substr(s1));
  const std::size_t s2 = rest.find_first_of(" \t");
  if (s2 == std::string_view::npos) return false;
  const std::string_view name = trimBlanks(rest.substr(s2));
  // Filled apart from out, which stays untouched when a part is refused.
  StoredReminder e;
  if (!parseUtc(line.substr(0, s1), e.dueWallMs)) return false;
  if (!parseInterval(rest.substr(0, s2), e.intervalMs)) return false;
  if (name.empty() || !isCleanUtf8(name)) return false;
  e.note = std::string(name);
  out = std::move(e);
  return true;
}

}  // namespace

std::string formatUtc(std::int64_t wallMs) {
  std::int64_t days = wallMs / kDayMs;
  // Division rounds towards zero, so a time before 1970 leaves a negative remainder. For -1 ms,
  // days 0 and rest -1 become day -1 and 86399999, which is 23:59:59.999 on 1969-12-31.
  std::int64_t msOfDay = wallMs % kDayMs;
  if (msOfDay < 0) {
    msOfDay += kDayMs;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(msOfDay / 3600000), static_cast<long long>(msOfDay / 60000 % 60),
                static_cast<long long>(msOfDay / 1000 % 60), static_cast<long long>(msOfDay % 1000));
  return buf;
}

bool parseUtc(std::string_view t, std::int64_t& wallMs) {
  unsigned y, mo, d, h, mi, s, ms = 0;
  // The order matters: the size test stands before the first t[...] so that indexes up to 19 are
  // in range.
  if (!digits(t, 0, 4, y) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || t[10] != 'T' || !digits(t, 11, 2, h) || t[13] != ':' || !digits(t, 14, 2, mi) ||
      t[16] != ':' || !digits(t, 17, 2, s))
    return false;
  std::size_t pos = 19;
  if (t[pos] == '.') {
    if (!digits(t, 20, 3, ms)) return false;
    pos = 23;
  }
  if (pos + 1 != t.size() || t[pos] != 'Z') return false;
  // The month must pass before daysInMonth sees it. A second of 60 is refused, as is 2026-02-29.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) return false;
  wallMs = daysFromCivil(y, mo, d) * kDayMs + std::int64_t(h) * 3600000 + std::int64_t(mi) * 60000 +
           std::int64_t(s) * 1000 + ms;
  return true;
}

bool sameNoteName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

ReminderFileContents parseReminderFile(std::string_view bytes) {
  ReminderFileContents out;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(pos, end - pos);
    // CR LF, a lone LF and a lone CR each end a line.
    pos = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    // Blank and comment lines count too, so the number agrees with a text editor's.
    ++lineNo;

    const std::string_view line = trimBlanks(raw);
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (line != kColumnsComment) out.comments.emplace_back(line);
      continue;
    }
    // Only the first header counts, and only ahead of the entries. A later one goes on to
    // parseEntry, fails for want of a name and is listed as unreadable.
    if (line.substr(0, kHeader.size()) == kHeader && out.version == 0 && out.entries.empty()) {
      const std::string_view after = line.substr(kHeader.size());
      std::uint32_t version = 0;
      // The blank is required, so "quorvane-reminders1" is no header. parseInterval refuses 0,
      // which keeps version 0 free to mean that there is none.
      if (!after.empty() && (after.front() == ' ' || after.front() == '\t') &&
          parseInterval(trimBlanks(after), version) && version < 1000000) {
        out.version = int(version);
        continue;
      }
    }
    StoredReminder e;
    if (parseEntry(line, e)) {
      out.entries.push_back(std::move(e));
    } else {
      out.unreadable.push_back({lineNo, std::string(raw.substr(0, 80)), std::string(raw)});
    }
  }
  return out;
}

std::string reminderFileHeader() {
  return std::string(kHeader) + ' ' + std::to_string(kReminderFileVersion) + '\n' + std::string(kColumnsComment) + '\n';
}

std::string reminderLine(const StoredReminder& e) {
  return formatUtc(e.dueWallMs) + ' ' + std::to_string(e.intervalMs) + ' ' + e.note + '\n';
}

std::string serializeReminderFile(const std::vector<StoredReminder>& entries,
                                  const std::vector<std::string>& otherLines) {
  std::string out = reminderFileHeader();
  out.reserve(out.size() + entries.size() * 48);
  for (const StoredReminder& e : entries) out += reminderLine(e);
  // These lines must already begin with '#', or the next read takes them for reminders or
  // unreadable lines.
  for (const std::string& l : otherLines) out += l + '\n';
  return out;
}

std::string unreadableAsComment(std::string_view line) {
  std::string out(kUnreadablePrefix);
  // A line break here would end the comment and let the rest be read as a line of its own.
  for (char c : line) out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
  return out;
}

RestorePlan planRestoreImpl(const std::vector<StoredReminder>& entries, const std::vector<bool>& exists,
                            std::int64_t nowWallMs) {
  RestorePlan plan;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredReminder& e = entries[i];
    // exists runs parallel to entries. A vanished note is tested first, so its overdue reminder is
    // dropped and not reported as missed.
    if (!exists[i]) {
      plan.dropped.push_back(e);
    } else if (e.dueWallMs <= nowWallMs) {
      plan.missed.push_back(e);
    } else {
      // With an interval of 1200000, a reminder due in 300000 ms waits 300000; one due in a day
      // waits 1200000.
      const std::int64_t left = std::min<std::int64_t>(e.dueWallMs - nowWallMs, e.intervalMs);
      const std::uint32_t ms = static_cast<std::uint32_t>(std::max<std::int64_t>(left, 1));
      plan.pending.push_back({e, ms, nowWallMs + ms});
    }
  }
  plan.missed = nearestFirst(std::move(plan.missed));
  return plan;
}

std::vector<StoredReminder> nearestFirst(std::vector<StoredReminder> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const StoredReminder& a, const StoredReminder& b) { return a.dueWallMs < b.dueWallMs; });
  return entries;
}

std::string formatDueTime(std::int64_t dueWallMs, std::int64_t nowWallMs) {
  auto local = [](std::int64_t ms) {
    // Rounds down before 1970 as well: -1 ms gives second -1, not 0.
    std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
  const std::tm due = local(dueWallMs);
  const std::tm now = local(nowWallMs);
  char buf[64];
  // The year is compared too, as tm_yday alone would match the same day of another year.
  if (due.tm_year == now.tm_year && due.tm_yday == now.tm_yday)
    std::snprintf(buf, sizeof buf, "%02d:%02d", due.tm_hour, due.tm_min);
  else if (due.tm_year == now.tm_year)
    std::snprintf(buf, sizeof buf, "%d月%d日 %02d:%02d", due.tm_mon + 1, due.tm_mday, due.tm_hour, due.tm_min);
  else
    std::snprintf(buf, sizeof buf, "%d年%d月%d日 %02d:%02d", due.tm_year + 1900, due.tm_mon + 1, due.tm_mday,
                  due.tm_hour, due.tm_min);
  return buf;
}

}  // namespace qv
