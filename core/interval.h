#pragma once
// Reminder intervals: the presets, the custom time's fields and their checks.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The four preset reminder commands: 15 minutes, 30 minutes, 1 hour, 2 hours.
enum class Preset { FifteenMinutes, ThirtyMinutes, OneHour, TwoHours };

// 900000, 1800000, 3600000, 7200000.
std::uint32_t presetIntervalMs(Preset p);

// Integer conversion of a dialog field: optional leading blanks (space, tab),
// an optional sign, then one or more decimal digits, nothing after; the value
// must fit a signed 32-bit int. Anything else is an error (`out` is then left
// alone).
bool parseInt32(std::string_view text, std::int32_t& out);

enum class Field { None, Hours, Minutes, Seconds };
enum class IntervalProblem { None, NotANumber, Negative, Zero, TooLong };

struct IntervalResult {
  std::uint32_t ms = 0;  // 0 unless ok()
  Field field = Field::None;
  IntervalProblem problem = IntervalProblem::None;
  bool ok() const { return problem == IntervalProblem::None; }
};

// The longest reminder interval: the timer counts milliseconds in 32 bits, so
// the total must stay below 2^32 ms. In whole seconds that is 4294967 s,
// 49 days 17 hours 2 minutes 47 seconds.
constexpr std::uint64_t kIntervalLimitMs = std::uint64_t{1} << 32;  // first value refused

// Checks the fields in the order hours, minutes, seconds (the first bad one is
// reported; empty counts as NotANumber; a negative number is Negative; a whole
// number beyond 32 bits is TooLong or Negative, in its own field); then
// the total ((h*3600 + m*60 + s) * 1000, computed in 64 bits) must be > 0
// (else Zero, field Hours) and < 2^32 (else TooLong, field Hours). Minutes and
// seconds above 59 are allowed.
IntervalResult computeInterval(std::string_view hours, std::string_view minutes,
                               std::string_view seconds);

// The notice shown for a refused interval, naming the field or the limit:
//   「時」欄請輸入整數 / 「分」欄不可為負數 / 提醒時間必須大於零 /
//   提醒時間不可超過 49 天 17 時 2 分 47 秒
// Empty when r.ok().
std::string describeIntervalProblem(const IntervalResult& r);

}  // namespace qv
