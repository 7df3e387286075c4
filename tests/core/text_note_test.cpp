// Tests of text notes' decoding and writing back.
#include "core/text_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Clean files whose line breaks all share one style: the memo's text, and
// writing it back in the file's style gives the same bytes.
struct RoundTripCase {
  const char* name;
  std::string bytes;
  std::string text;
  LineBreak style;
};

class TextNoteRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextNoteRoundTrip, DecodesAndWritesBackTheSameBytes) {
  const RoundTripCase& c = GetParam();
  const DecodedText d = decodeTextNote(c.bytes);
  EXPECT_TRUE(d.clean);
  EXPECT_EQ(d.text, c.text);
  EXPECT_EQ(d.style, c.style);
  EXPECT_EQ(encodeTextNote(d.text, d.style), c.bytes);
}

const RoundTripCase kRoundTripCases[] = {
    {"Empty", "", "", LineBreak::LF},
    {"NoBreak", "one line", "one line", LineBreak::LF},
    {"LfEnding", "a\nb\n", "a\nb\n", LineBreak::LF},
    {"LfNoEnding", "a\nb", "a\nb", LineBreak::LF},
    {"CrLfEnding", "a\r\nb\r\n", "a\nb\n", LineBreak::CRLF},
    {"CrLfNoEnding", "a\r\nb", "a\nb", LineBreak::CRLF},
    {"OnlyCrLf", "\r\n", "\n", LineBreak::CRLF},
    {"OnlyLf", "\n", "\n", LineBreak::LF},
    {"OnlyCr", "\r", "\n", LineBreak::CR},
    {"CrEnding", "a\rb\r", "a\nb\n", LineBreak::CR},
    {"CrNoEnding", "a\rb", "a\nb", LineBreak::CR},
    {"BlankLinesCrLf", "\r\n\r\nx\r\n\r\n", "\n\nx\n\n", LineBreak::CRLF},
    {"BlankLinesCr", "\r\r", "\n\n", LineBreak::CR},
    {"Cjk", "會議\r\n下午三點：報告\r\n", "會議\n下午三點：報告\n", LineBreak::CRLF},
    {"Emoji", "\xF0\x9F\x98\x80\nok", "\xF0\x9F\x98\x80\nok", LineBreak::LF},
    // A byte-order mark is just U+FEFF at the start of the text and stays there.
    {"Bom", "\xEF\xBB\xBFtitle\r\nbody\r\n", "\xEF\xBB\xBFtitle\nbody\n", LineBreak::CRLF},
    {"BomOnly", "\xEF\xBB\xBF", "\xEF\xBB\xBF", LineBreak::LF},
};

INSTANTIATE_TEST_SUITE_P(Files, TextNoteRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextNoteDecode, EditedTextKeepsTheFilesStyleAndFinalBreak) {
  struct Case {
    std::string original;
    std::string written;  // after "b\n" is typed at the end of the memo
  };
  const Case cases[] = {
      {"a\r\n", "a\r\nb\r\n"},
      {"a\n", "a\nb\n"},
      {"a\r", "a\rb\r"},
  };
  for (const Case& c : cases) {
    const DecodedText d = decodeTextNote(c.original);
    ASSERT_EQ(d.text, "a\n");
    EXPECT_EQ(encodeTextNote(d.text + "b\n", d.style), c.written)
        << testing::PrintToString(c.original);
  }
}

TEST(TextNoteDecode, CrCrLfIsTwoBreaksCrThenCrLf) {
  // Some old editors wrote CR CR LF; the first CR stands alone, then CR LF.
  const DecodedText d = decodeTextNote("a\r\r\nb");
  EXPECT_EQ(d.text, "a\n\nb");
  EXPECT_EQ(d.style, LineBreak::CR);
  EXPECT_TRUE(d.clean);
}

TEST(TextNoteDecode, MixedBreaksEachCountOnceAndTheFirstSetsTheStyle) {
  struct Case {
    std::string bytes;
    std::string text;
    LineBreak style;
  };
  const Case cases[] = {
      {"a\nb\r\nc\rd", "a\nb\nc\nd", LineBreak::LF},
      {"a\r\nb\nc\rd", "a\nb\nc\nd", LineBreak::CRLF},
      {"a\rb\r\nc\nd", "a\nb\nc\nd", LineBreak::CR},
      {"\n\r", "\n\n", LineBreak::LF},  // LF CR is two breaks, not one
      {"x\r\n\r", "x\n\n", LineBreak::CRLF},
  };
  for (const Case& c : cases) {
    const DecodedText d = decodeTextNote(c.bytes);
    EXPECT_EQ(d.text, c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.style, c.style) << testing::PrintToString(c.bytes);
  }
}

TEST(TextNoteDecode, UncleanBytesAreKeptAsTheyStand) {
  // Nothing is replaced: a file that does not decode cleanly still gives its
  // bytes back when written in its own style.
  const std::string bytes("a\x80\r\nb\0c\r\n\xC0\xAF", 11);
  const DecodedText d = decodeTextNote(bytes);
  EXPECT_FALSE(d.clean);
  EXPECT_EQ(d.text, std::string("a\x80\nb\0c\n\xC0\xAF", 9));
  EXPECT_EQ(d.style, LineBreak::CRLF);
  EXPECT_EQ(encodeTextNote(d.text, d.style), bytes);
}

TEST(TextNoteEncode, WritesEachBreakInTheChosenStyle) {
  const std::string text = "\n甲\n\n乙";
  EXPECT_EQ(encodeTextNote(text, LineBreak::LF), "\n甲\n\n乙");
  EXPECT_EQ(encodeTextNote(text, LineBreak::CRLF), "\r\n甲\r\n\r\n乙");
  EXPECT_EQ(encodeTextNote(text, LineBreak::CR), "\r甲\r\r乙");
  // Breaks at the ends, none at all, nothing.
  EXPECT_EQ(encodeTextNote("a\nb\n", LineBreak::CRLF), "a\r\nb\r\n");
  EXPECT_EQ(encodeTextNote("\n\n", LineBreak::CR), "\r\r");
  EXPECT_EQ(encodeTextNote("甲乙", LineBreak::CRLF), "甲乙");
  EXPECT_EQ(encodeTextNote("", LineBreak::CRLF), "");
}

TEST(TextNoteEncode, StrayCarriageReturnsInTheTextAreBreaksToo) {
  // The memo only ever hands over '\n', but a CR that slips in must not
  // produce CR CR LF or a lone CR inside an LF file.
  EXPECT_EQ(encodeTextNote("a\r\nb\rc\n", LineBreak::CRLF), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(encodeTextNote("a\r\nb\rc\n", LineBreak::LF), "a\nb\nc\n");
}

TEST(TextNoteEncode, DecodingWhatWasWrittenGivesTheTextBack) {
  const std::string texts[] = {"", "\n", "a", "a\n", "\n\na\n\n", "第一行\n第二行"};
  for (const LineBreak style : {LineBreak::LF, LineBreak::CRLF, LineBreak::CR}) {
    for (const std::string& text : texts) {
      const DecodedText d = decodeTextNote(encodeTextNote(text, style));
      EXPECT_EQ(d.text, text);
      if (text.find('\n') != std::string::npos) {
        EXPECT_EQ(d.style, style);
      }
    }
  }
}

struct CleanCase {
  const char* what;
  std::string bytes;
  bool clean;
};

class TextNoteClean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(TextNoteClean, MatchesUtf8Rules) {
  const CleanCase& c = GetParam();
  EXPECT_EQ(isCleanUtf8(c.bytes), c.clean);
  EXPECT_EQ(decodeTextNote(c.bytes).clean, c.clean);
}

const CleanCase kCleanCases[] = {
    {"Empty", "", true},
    {"Ascii", "hello\tworld\x7F", true},
    {"Cjk", "中文筆記", true},
    {"Emoji", "\xF0\x9F\x98\x80", true},
    {"Bom", "\xEF\xBB\xBF", true},
    {"FirstTwoByte", "\xC2\x80", true},
    {"LastTwoByte", "\xDF\xBF", true},
    {"FirstThreeByte", "\xE0\xA0\x80", true},
    {"BelowSurrogates", "\xED\x9F\xBF", true},
    {"AboveSurrogates", "\xEE\x80\x80", true},
    {"FirstFourByte", "\xF0\x90\x80\x80", true},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", true},
    {"Nul", std::string(1, '\0'), false},
    {"NulInside", std::string("ab\0cd", 5), false},
    {"LoneContinuation", "\x80", false},
    {"ContinuationAfterAscii", "a\xBF", false},
    {"TruncatedTwoByteAtEnd", "ab\xC3", false},
    {"TruncatedThreeByteAtEnd", "\xE4\xB8", false},
    {"TruncatedFourByteAtEnd", "\xF0\x9F\x98", false},
    {"TruncatedBeforeAscii", "\xE4\xB8" "a", false},
    {"ContinuationIsNul", std::string("\xC3\0", 2), false},
    {"OverlongSlash", "\xC0\xAF", false},
    {"OverlongC1", "\xC1\xBF", false},
    {"OverlongThreeByte", "\xE0\x9F\xBF", false},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF", false},
    {"FirstSurrogate", "\xED\xA0\x80", false},
    {"LastSurrogate", "\xED\xBF\xBF", false},
    {"AboveMax", "\xF4\x90\x80\x80", false},
    {"F5Lead", "\xF5\x80\x80\x80", false},
    {"FFByte", "\xFF", false},
    {"Latin1Text", "caf\xE9", false},
    {"ThirdByteNotContinuation", "\xE4\xB8\xC0", false},
};

INSTANTIATE_TEST_SUITE_P(Bytes, TextNoteClean, ::testing::ValuesIn(kCleanCases),
                         [](const auto& info) { return std::string(info.param.what); });

// The same rules wherever in a long text a fault lies: every offset, after ASCII and
// after CJK (the reader takes runs of ASCII a word at a time).
TEST(TextNoteCleanAnywhere, AFaultAtAnyOffsetOfALongTextIsFound) {
  const std::string runs[] = {std::string(40, 'a'), "筆記一二三四五六七八九十abc"};
  const std::string faults[] = {std::string(1, '\0'), "\xFF", "\xC0\x80", "\xE7\xAD", "\x80", "\xED\xA0\x80"};
  for (const std::string& run : runs) {
    EXPECT_TRUE(isCleanUtf8(run + run));
    for (std::size_t at = 0; at <= run.size(); ++at) {
      if (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) continue;  // inside a character
      for (const std::string& fault : faults) {
        const std::string bytes = run.substr(0, at) + fault + run.substr(at) + run;
        EXPECT_FALSE(isCleanUtf8(bytes)) << at << " " << testing::PrintToString(fault);
      }
      EXPECT_TRUE(isCleanUtf8(run.substr(0, at) + "é" + run.substr(at)));
    }
  }
}

}  // namespace
}  // namespace qv
