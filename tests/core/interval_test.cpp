// Tests of the reminder intervals and the custom time's checks.
#include "core/interval.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Expected lengths are written out in milliseconds: 15 * 60 * 1000 = 900000 for the shortest
// preset, 2 * 3600 * 1000 = 7200000 for the longest.
TEST(IntervalPreset, CommandsGiveTheirLength) {
  EXPECT_EQ(presetIntervalMs(Preset::FifteenMinutes), 900000u);
  EXPECT_EQ(presetIntervalMs(Preset::ThirtyMinutes), 1800000u);
  EXPECT_EQ(presetIntervalMs(Preset::OneHour), 3600000u);
  EXPECT_EQ(presetIntervalMs(Preset::TwoHours), 7200000u);
}

// The accepted form is leading spaces or tabs, at most one sign, then digits up to the very end of
// the text. Blanks are therefore fine before the sign but not after it ("- 5") or after the digits
// ("5 "), and a line break is refused at either end.
TEST(IntervalParseInt32, AcceptsOnlyBlanksSignAndDigitsWithinRange) {
  struct Case {
    std::string text;
    bool ok;
    // Compared only when ok is true; the 0 in refused rows is never looked at.
    std::int32_t value;
  };
  // Both ends of the 32-bit range stand next to the first value beyond them. The lowest value is
  // written as -2147483647 - 1 because 2147483648 does not fit an int before the minus applies. In
  // the last row the literal is split so that the 5 is not taken as a further hex digit of \x80.
  const Case cases[] = {
      {"0", true, 0},
      {"5", true, 5},
      {" 5", true, 5},
      {"\t5", true, 5},
      {" \t -5", true, -5},
      {"+5", true, 5},
      {"-0", true, 0},
      {"007", true, 7},
      {"00000000000000000000001", true, 1},  // leading zeros do not overflow
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-5", false, 0},
      {"- 5", false, 0},
      {"5 ", false, 0},
      {"5\t", false, 0},
      {"5\n", false, 0},
      {"\n5", false, 0},
      {"0x10", false, 0},
      {"$10", false, 0},
      {"1e3", false, 0},
      {"1.5", false, 0},
      {"1,000", false, 0},
      {"abc", false, 0},
      {"\xEF\xBC\x95", false, 0},  // full-width digit five
      {"\xE3\x80\x80" "5", false, 0},  // ideographic space is no blank here
  };
  for (const Case& c : cases) {
    // No row expects 12345, so the value shows whether parseInt32 wrote to out. A refused text
    // must leave out as it was.
    std::int32_t out = 12345;
    EXPECT_EQ(parseInt32(c.text, out), c.ok) << testing::PrintToString(c.text);
    EXPECT_EQ(out, c.ok ? c.value : 12345) << testing::PrintToString(c.text);
  }
}

// One row of input texts with the result expected for them. A refused row expects ms to be 0, so a
// partial total never leaks out.
struct IntervalCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* hours;
  const char* minutes;
  const char* seconds;
  std::uint32_t ms;
  // None for an accepted time. When the total, not a single field, is at fault, Hours is expected.
  Field field;
  IntervalProblem problem;
};

class IntervalCompute : public ::testing::TestWithParam<IntervalCase> {};

// The fields are judged in the order hours, minutes, seconds, each completely before the next:
// "x", "-1" reports NotANumber for the hours, while "-1", "x" reports Negative for them. The total
// is checked for zero and for length once the fields themselves are good.
TEST_P(IntervalCompute, GivesTotalOrFirstProblem) {
  const IntervalCase& c = GetParam();
  const IntervalResult r = computeInterval(c.hours, c.minutes, c.seconds);
  EXPECT_EQ(r.problem, c.problem);
  EXPECT_EQ(r.field, c.field);
  EXPECT_EQ(r.ms, c.ms);
  EXPECT_EQ(r.ok(), c.problem == IntervalProblem::None);
}

constexpr auto kOk = IntervalProblem::None;
constexpr auto kNaN = IntervalProblem::NotANumber;
constexpr auto kNeg = IntervalProblem::Negative;
constexpr auto kZero = IntervalProblem::Zero;
constexpr auto kLong = IntervalProblem::TooLong;

// The limit is the last whole second that fits 32 bits of milliseconds: 1193 * 3600 + 2 * 60 + 47
// = 4294967 s, or 4294967000 ms, and one second more passes 4294967295. The wrap rows catch
// arithmetic done too narrowly: 1194 h is 4298400000 ms, which would wrap to 3432704, and 1193047
// h is 4294969200 s, which would wrap to 1904. A number below the 32-bit range counts as Negative,
// not as TooLong.
const IntervalCase kIntervalCases[] = {
    {"Mixed", "1", "30", "15", 5415000, Field::None, kOk},
    {"NinetyMinutes", "0", "90", "0", 5400000, Field::None, kOk},
    {"HourAndHalf", "1", "30", "0", 5400000, Field::None, kOk},
    {"SecondsAbove59", "0", "0", "3600", 3600000, Field::None, kOk},
    {"OneSecond", "0", "0", "1", 1000, Field::None, kOk},
    {"LeadingBlank", " 5", "0", "0", 18000000, Field::None, kOk},
    {"PlusSign", "+5", "0", "0", 18000000, Field::None, kOk},
    {"MinusZero", "-0", "0", "1", 1000, Field::None, kOk},
    {"AllZero", "0", "0", "0", 0, Field::Hours, kZero},
    {"ZeroFromSeconds", "0", "0", "-0", 0, Field::Hours, kZero},
    {"NegativeHours", "-1", "0", "0", 0, Field::Hours, kNeg},
    {"NegativeMinutes", "1", "-1", "0", 0, Field::Minutes, kNeg},
    {"NegativeSeconds", "1", "0", "-30", 0, Field::Seconds, kNeg},
    {"NegativeButHoursBad", "x", "-1", "0", 0, Field::Hours, kNaN},
    {"HoursNegativeMinutesBad", "-1", "x", "0", 0, Field::Hours, kNeg},
    {"SmallestNegative", "-2147483648", "0", "0", 0, Field::Hours, kNeg},
    {"LettersHours", "abc", "0", "0", 0, Field::Hours, kNaN},
    {"EmptyHours", "", "0", "0", 0, Field::Hours, kNaN},
    {"EmptySeconds", "0", "0", "", 0, Field::Seconds, kNaN},
    {"BadMinutesGoodHours", "1", "1x", "0", 0, Field::Minutes, kNaN},
    {"TrailingBlank", "5 ", "0", "0", 0, Field::Hours, kNaN},
    {"BeyondInt32", "2147483648", "0", "0", 0, Field::Hours, kLong},
    {"HoursOf2To32", "4294967296", "0", "0", 0, Field::Hours, kLong},
    {"MinutesBeyondInt32", "0", "99999999999999999999", "0", 0, Field::Minutes, kLong},
    {"NegativeBeyondInt32", "0", "0", "-2147483649", 0, Field::Seconds, kNeg},
    {"Hex", "0x10", "0", "0", 0, Field::Hours, kNaN},
    {"LongestAccepted", "1193", "2", "47", 4294967000u, Field::None, kOk},
    {"OneSecondTooLong", "1193", "2", "48", 0, Field::Hours, kLong},
    {"LongestInSeconds", "0", "0", "4294967", 4294967000u, Field::None, kOk},
    {"SecondsTooLong", "0", "0", "4294968", 0, Field::Hours, kLong},
    {"HugeSeconds", "0", "0", "2147483647", 0, Field::Hours, kLong},
    {"HugeMinutes", "0", "2147483647", "0", 0, Field::Hours, kLong},
    // (2^31-1) h in ms would wrap a 32-bit product into a small number.
    {"HugeEverything", "2147483647", "2147483647", "2147483647", 0, Field::Hours, kLong},
    {"MillisecondsThatWrap32Bits", "1194", "0", "0", 0, Field::Hours, kLong},
    {"SecondsThatWrap32Bits", "1193047", "0", "0", 0, Field::Hours, kLong},
};

// The rows run as Fields/IntervalCompute with the row's name at the end, for example
// GivesTotalOrFirstProblem/Mixed, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Fields, IntervalCompute, ::testing::ValuesIn(kIntervalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An emptied field must not count as 0 or fall back on the 15 accepted just before. This plain
// TEST may share the name IntervalCompute because the parameterized suite is registered with the
// prefix Fields/.
TEST(IntervalCompute, ClearedFieldAfterGoodValueIsNotANumber) {
  ASSERT_TRUE(computeInterval("0", "15", "0").ok());
  const IntervalResult r = computeInterval("0", "", "0");
  EXPECT_EQ(r.problem, IntervalProblem::NotANumber);
  EXPECT_EQ(r.field, Field::Minutes);
}

TEST(IntervalDescribe, NamesTheFieldOrTheLimit) {
  struct Case {
    IntervalResult result;
    const char* text;
  };
  // Sets just the two members the message depends on; ms keeps its default.
  const auto make = [](Field f, IntervalProblem p) {
    IntervalResult r;
    r.field = f;
    r.problem = p;
    return r;
  };
  // Zero and TooLong carry Field::Hours, yet their texts speak of the whole time and name no
  // field. The limit in the text is the one computeInterval keeps: 49 * 24 + 17 = 1193 hours, 2
  // minutes, 47 seconds. A default result has no problem and gives an empty text.
  const Case cases[] = {
      {make(Field::Hours, kNaN), "「時」欄請輸入整數"},
      {make(Field::Minutes, kNaN), "「分」欄請輸入整數"},
      {make(Field::Seconds, kNaN), "「秒」欄請輸入整數"},
      {make(Field::Hours, kNeg), "「時」欄不可為負數"},
      {make(Field::Minutes, kNeg), "「分」欄不可為負數"},
      {make(Field::Seconds, kNeg), "「秒」欄不可為負數"},
      {make(Field::Hours, kZero), "提醒時間必須大於零"},
      {make(Field::Hours, kLong), "提醒時間不可超過 49 天 17 時 2 分 47 秒"},
      {IntervalResult{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describeIntervalProblem(c.result), c.text);
}

}  // namespace
}  // namespace qv
