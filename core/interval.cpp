// Reminder intervals: the presets, the custom time's fields and their checks.
#include "core/interval.h"

namespace qv {

std::uint32_t presetIntervalMs(Preset p) {
  switch (p) {
    case Preset::FifteenMinutes:
      return 15u * 60u * 1000u;
    case Preset::ThirtyMinutes:
      return 30u * 60u * 1000u;
    case Preset::OneHour:
      return 60u * 60u * 1000u;
    case Preset::TwoHours:
      return 2u * 60u * 60u * 1000u;
  }
  return 0;
}

bool parseInt32(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Magnitude limit: 2^31 - 1 for positive values, 2^31 for negative ones.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > limit) return false;
  }
  out = static_cast<std::int32_t>(negative ? -value : value);
  return true;
}

namespace {

// The sign of a whole number written as parseInt32 reads it, of any size; 0 when the
// text is no whole number.
int integerSign(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  return sign;
}

// Parses one field; fills `r` and returns false when it is refused.
bool checkField(std::string_view text, Field field, std::int32_t& value, IntervalResult& r) {
  if (!parseInt32(text, value)) {
    // A whole number too large for the field is a time too long (or a negative one),
    // not something other than a number.
    const int sign = integerSign(text);
    r.field = field;
    r.problem = sign > 0 ? IntervalProblem::TooLong : sign < 0 ? IntervalProblem::Negative : IntervalProblem::NotANumber;
    return false;
  }
  if (value < 0) {
    r.field = field;
    r.problem = IntervalProblem::Negative;
    return false;
  }
  return true;
}

const char* fieldName(Field f) {
  switch (f) {
    case Field::Hours:
      return "「時」";
    case Field::Minutes:
      return "「分」";
    case Field::Seconds:
      return "「秒」";
    case Field::None:
      break;
  }
  return "";
}

}  // namespace

IntervalResult computeInterval(std::string_view hours, std::string_view minutes,
                               std::string_view seconds) {
  IntervalResult r;
  std::int32_t h = 0;
  std::int32_t m = 0;
  std::int32_t s = 0;
  if (!checkField(hours, Field::Hours, h, r) || !checkField(minutes, Field::Minutes, m, r) ||
      !checkField(seconds, Field::Seconds, s, r)) {
    return r;
  }
  // Each field is at most 2^31 - 1, so the total stays below 2^63.
  const std::uint64_t total =
      (static_cast<std::uint64_t>(h) * 3600u + static_cast<std::uint64_t>(m) * 60u +
       static_cast<std::uint64_t>(s)) *
      1000u;
  if (total == 0) {
    r.field = Field::Hours;
    r.problem = IntervalProblem::Zero;
    return r;
  }
  if (total >= kIntervalLimitMs) {
    r.field = Field::Hours;
    r.problem = IntervalProblem::TooLong;
    return r;
  }
  r.ms = static_cast<std::uint32_t>(total);
  return r;
}

std::string describeIntervalProblem(const IntervalResult& r) {
  switch (r.problem) {
    case IntervalProblem::None:
      return std::string();
    case IntervalProblem::NotANumber:
      return std::string(fieldName(r.field)) + "欄請輸入整數";
    case IntervalProblem::Negative:
      return std::string(fieldName(r.field)) + "欄不可為負數";
    case IntervalProblem::Zero:
      return "提醒時間必須大於零";
    case IntervalProblem::TooLong: {
      // The longest interval in whole seconds, as the dialog can enter it.
      std::uint64_t rest = (kIntervalLimitMs - 1) / 1000;
      const std::uint64_t days = rest / 86400;
      rest %= 86400;
      const std::uint64_t hoursPart = rest / 3600;
      rest %= 3600;
      const std::uint64_t minutesPart = rest / 60;
      const std::uint64_t secondsPart = rest % 60;
      return "提醒時間不可超過 " + std::to_string(days) + " 天 " + std::to_string(hoursPart) +
             " 時 " + std::to_string(minutesPart) + " 分 " + std::to_string(secondsPart) + " 秒";
    }
  }
  return std::string();
}

}  // namespace qv
