// Tests of the registry's INI reader and writer.
#include "core/ini_document.h"
#include "support/Lcg.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using qv::IniDocument;
using qv::LineBreak;

namespace {

using namespace std::string_literals;

// Text built from the pieces that matter to the reader: brackets, '=', ';',
// quotes, blanks, every line break, NUL, a byte-order mark and high bytes.
std::string mixedText(Lcg& rng, std::size_t pieces)
{
    // The NUL piece needs the s suffix: as a plain literal it would end at once and become an
    // empty string. Whole headers such as "[Note]" and "[note]" are in the list so that sections
    // whose names differ only in case turn up often.
    static const std::vector<std::string> parts = {
        "[", "]", "=", ";", "#", "\"", "'", " ", "\t", "\r", "\n", "\r\n", "\0"s, "\xEF\xBB\xBF",
        "\xFF", "a", "B", "FileName", "Component", "[Note]", "[note]", "[ ]", "[]", "x=1", "\n[S]\n", "0x1",
        "$", "-",
    };
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i)
        out += parts[rng.below(parts.size())];
    return out;
}

// The test's own copy of the reader's rule for names: equal length, letter case ignored. The casts
// are needed because std::tolower is undefined for negative values, which high bytes would be
// where char is signed.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string afterWrite(const std::string& text, const std::string& section, const std::string& key,
                       const std::string& value)
{
    IniDocument doc = IniDocument::parse(text);
    // A refused write is reported here but does not stop the test, so the caller still compares
    // the text that comes back.
    EXPECT_TRUE(doc.writeString(section, key, value)) << section << " / " << key << " / " << value;
    return doc.serialize();
}

}  // namespace

TEST(IniDocumentBytes, SerializeGivesBackTheParsedBytes)
{
    // The rows mix line breaks, leave the last line open, and put in NULs, empty headers and
    // repeated names: whatever the reader makes of a line, its bytes must come back. The row with
    // NULs needs its s suffix to be kept whole.
    const std::vector<std::string> cases = {
        "",
        "\n",
        "\r",
        "\r\n",
        "\r\r\n\n\r",
        "[A]",
        "[A]\r\nFileName=a.txt\r\nComponent=1",
        "a\r\nb\nc\rd",
        "\xEF\xBB\xBF[A]\nk=v\n",
        "\xEF\xBB\xBF",
        "[A]\0\nk=\0v\0"s,
        "[]\n[ ]\n[]\nx\n[A]\n[]\n",
        "; only comments\n\n   \n",
        "[A]\nk=1\n[a]\nk=2\n[A]\n",
        std::string(100000, 'x') + "\n[A]\nk=" + std::string(100000, '=') + "\r",
    };
    for (const std::string& text : cases) {
        // Cut to 60 bytes because the last row is over 200000 bytes long.
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 60)));
        EXPECT_EQ(IniDocument::parse(text).serialize(), text);
    }

    Lcg rng{7};
    for (int i = 0; i < 500; ++i) {
        std::string text = mixedText(rng, rng.below(40));
        ASSERT_EQ(IniDocument::parse(text).serialize(), text) << testing::PrintToString(text);
    }
    // Raw bytes of any value, beside the built texts above, so that nothing depends on the input
    // being made of known pieces.
    for (int i = 0; i < 50; ++i) {
        std::string bytes;
        for (std::size_t n = rng.below(300); n > 0; --n)
            bytes += static_cast<char>(rng.next() & 0xFF);
        ASSERT_EQ(IniDocument::parse(bytes).serialize(), bytes);
    }
}

// A text without a line break counts as LF. A carriage return is CRLF only when a line feed
// follows directly, so "\r\r\n" begins with a lone CR and the answer is CR.
TEST(IniDocumentBytes, LineBreakIsTheFirstOneFound)
{
    const struct {
        std::string text;
        LineBreak expected;
    } cases[] = {
        {"", LineBreak::LF},
        {"[A]", LineBreak::LF},
        {"[A]\nk=1\r\n", LineBreak::LF},
        {"[A]\r\nk=1\n", LineBreak::CRLF},
        {"\r\n", LineBreak::CRLF},
        {"[A]\rk=1\r\n", LineBreak::CR},
        {"[A]\r", LineBreak::CR},
        {"\r\r\n", LineBreak::CR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(IniDocument::parse(c.text).lineBreak(), c.expected);
    }
}

TEST(IniDocumentRead, SectionHeaderForms)
{
    using Names = std::vector<std::string>;
    // A header may be indented, and its name runs to the last ']' of the line, with blanks
    // trimmed: "[A]x]tail" is named "A]x". Without a ']' the line is no header. Headers with an
    // empty name are not listed, while repeated names are listed each time, in file order and as
    // spelled.
    const struct {
        std::string text;
        Names names;
    } cases[] = {
        {"[ Work ]\n", {"Work"}},
        {"[\tTabbed\t]\n", {"Tabbed"}},
        {"  \t[Indented]\n", {"Indented"}},
        {"[A] text after ; the bracket\n", {"A"}},
        {"[A]x]tail\n", {"A]x"}},
        {"[[A]\n", {"[A"}},
        {"[A\nk=1\n", {}},
        {"x[A]\n", {}},
        {";[A]\n", {}},
        {"[]\n[ ]\nk=1\n", {}},
        {"k=1\n; before\n[A]\n", {"A"}},
        {"[A]\n[a]\n[B]\n[A]\n", {"A", "a", "B", "A"}},
        {"[A]\r[B]\r\n[C]\n[D]", {"A", "B", "C", "D"}},
        {"\xEF\xBB\xBF[A]\nk=v\n", {"A"}},
        {"\xEF\xBB\xBF  [A]\n", {"A"}},
        {"x\n\xEF\xBB\xBF[A]\n", {}},  // a mark inside the file is just bytes
        {"[A]=1\n", {"A"}},
        {"[N\xC3\xBCte \xE7\xAD\x86\xE8\xA8\x98]\n", {"N\xC3\xBCte \xE7\xAD\x86\xE8\xA8\x98"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        IniDocument doc = IniDocument::parse(c.text);
        EXPECT_EQ(doc.sectionNames(), c.names);
        for (const std::string& name : c.names)
            EXPECT_TRUE(doc.hasSection(name)) << name;
    }
}

TEST(IniDocumentRead, SectionLookup)
{
    // The blanks inside "[ Home ]" are trimmed when the file is read, but the name asked for is
    // taken as it is, so " Home " is not found. An empty name finds nothing, although the text has
    // a "[]".
    IniDocument doc = IniDocument::parse("k=0\n[Work]\n[]\nk=1\n[ Home ]\n");
    const struct {
        std::string name;
        bool present;
    } cases[] = {
        {"Work", true}, {"WORK", true}, {"work", true}, {"Home", true}, {"home", true},
        {" Home ", false}, {"", false}, {"Wor", false}, {"Workx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.hasSection(c.name), c.present) << c.name;
    // Case folding is for ASCII letters only.
    IniDocument accents = IniDocument::parse("[\xC3\x84]\n");
    // The two byte pairs are Ä and ä in UTF-8, which stay different names.
    EXPECT_TRUE(accents.hasSection("\xC3\x84"));
    EXPECT_FALSE(accents.hasSection("\xC3\xA4"));
}

TEST(IniDocumentRead, KeyValues)
{
    // One pair of equal quotes is taken off after trimming, so ""x"" reads as "x" with its inner
    // quotes, and a lone quote stays. Only ';' starts a comment, and just at the start of a line.
    // A header with an empty name still ends the section before it, but an unclosed "[B" does not,
    // so the k after it belongs to A. For repeated sections the first alone is read: j, present in
    // the second, is not found.
    const struct {
        std::string text;
        std::string section;
        std::string key;
        // nullopt means the key is not there; an empty string means it is there with nothing after
        // the '='.
        std::optional<std::string> expected;
    } cases[] = {
        {"[Work]\nFileName=a.txt\n", "work", "FILENAME", "a.txt"},
        {"[A]\n  key  =  value  \n", "A", "key", "value"},
        {"[A]\n\tkey\t=\tvalue\t\n", "A", "key", "value"},
        {"[A]\nk=\"  v  \"\n", "A", "k", "  v  "},
        {"[A]\nk = \" v \" \n", "A", "k", " v "},
        {"[A]\nk='x'\n", "A", "k", "x"},
        {"[A]\nk=\"x'\n", "A", "k", "\"x'"},
        {"[A]\nk=\"\"\n", "A", "k", ""},
        {"[A]\nk=\"\n", "A", "k", "\""},
        {"[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
        {"[A]\nk=\"a\" b\n", "A", "k", "\"a\" b"},
        {"[A]\nk=\n", "A", "k", ""},
        {"[A]\nk=a=b\n", "A", "k", "a=b"},
        {"[A]\nk=b ;c\n", "A", "k", "b ;c"},
        {"[A]\n;k=1\n", "A", "k", std::nullopt},
        {"[A]\n  ;k=1\n", "A", "k", std::nullopt},
        {"[A]\n#k=1\n", "A", "#k", "1"},
        {"[A]\nk\n", "A", "k", std::nullopt},
        {"[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"[A]\n=v\n", "A", "", std::nullopt},
        {"[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "1"},
        {"[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "j", std::nullopt},
        {"[A]\n[]\nk=1\n", "A", "k", std::nullopt},
        {"k=1\n[A]\n", "A", "k", std::nullopt},
        {"[A]\n[B\nk=1\n", "A", "k", "1"},
        {"[A]\n[B\nk=1\n", "A", "[B", std::nullopt},
        {"[A]\n[B=1\n", "A", "[B", "1"},
        {"[A]\r\nk=v\r\nj=w\r\n", "A", "k", "v"},
        {"[A]\rk=v\rj=w", "A", "j", "w"},
        {"[A]\nk=v\r[B]\rk=w", "B", "k", "w"},
        {"\xEF\xBB\xBF[A]\r\nk=v", "A", "k", "v"},
        {"[A]\nk=a\0b\n"s, "A", "k", "a\0b"s},
        {"[A]\nk=1\n", "B", "k", std::nullopt},
        {"[A]\nk=1\n", "A", "K ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + c.section + "/" + c.key);
        EXPECT_EQ(IniDocument::parse(c.text).readString(c.section, c.key), c.expected);
    }
}

TEST(IniDocumentRead, BooleanValues)
{
    // Any whole number other than zero is true, even one too long for 64 bits. Text that is not
    // entirely a number gives the default, so "true" and "yes" do not count as true. The quoted "
    // 1" fails because the quotes keep its blank, whereas bare blanks are trimmed before the
    // number is read.
    const struct {
        std::string value;
        std::optional<bool> expected;  // nullopt: the default is returned
    } cases[] = {
        {"0", false},
        {"1", true},
        {"-1", true},
        {"+0", false},
        {"-0", false},
        {"00", false},
        {"2", true},
        {"0x10", true},
        {"0X1f", true},
        {"0x0", false},
        {"$1F", true},
        {"$0", false},
        {"-0x10", true},
        {"99999999999999999999999", true},
        {"  1  ", true},    // trimmed by the reader
        {"\"0\"", false},  // quotes removed first
        {"", std::nullopt},
        {"true", std::nullopt},
        {"yes", std::nullopt},
        {"1 ;x", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1G", std::nullopt},
        {"\" 1\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniDocument doc = IniDocument::parse("[Note]\nComponent=" + c.value + "\n");
        // Running each row with both defaults tells a value that was read from a default that
        // happens to be the same.
        for (bool defaultValue : {false, true})
            EXPECT_EQ(doc.readBool("Note", "Component", defaultValue), c.expected.value_or(defaultValue));
    }
    IniDocument doc = IniDocument::parse("[Note]\nFileName=a.txt\n");
    for (bool defaultValue : {false, true}) {
        // The default is also returned when the key is missing, and on the next line when the
        // whole section is.
        EXPECT_EQ(doc.readBool("Note", "Component", defaultValue), defaultValue);
        EXPECT_EQ(doc.readBool("Other", "Component", defaultValue), defaultValue);
    }
}

TEST(IniDocumentRead, ProfileIntegers)
{
    // The sign comes before the prefix, so "-0x10" is -16 while "$-1" is refused further down.
    // Values out of range stop at the nearest limit and still count as parsed:
    // "0xFFFFFFFFFFFFFFFF" gives LLONG_MAX and does not wrap to -1.
    const struct {
        std::string text;
        long long value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-1", -1},
        {"0x10", 16},
        {"$1F", 31},
        {"$ff", 255},
        {"-0x10", -16},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"-99999999999999999999", LLONG_MIN},
        {"0xFFFFFFFFFFFFFFFF", LLONG_MAX},
        {"0000000000000000000000000007", 7},
    };
    for (const auto& c : cases) {
        // A start value that no row expects shows up a call that returns true without storing
        // anything.
        long long out = 12345;
        EXPECT_TRUE(qv::parseProfileInt(c.text, out)) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    // Blanks are refused here because trimming is the reader's work, done before this function
    // sees the value.
    for (const char* text : {"", " 1", "1 ", "0x", "$", "-", "x1", "1x", "0b1", "$-1", "+-1"}) {
        long long out = 0;
        EXPECT_FALSE(qv::parseProfileInt(text, out)) << text;
    }
}

TEST(IniDocumentWrite, ExistingKeyIsReplacedInPlace)
{
    // Only the value is exchanged: indentation, the key's spelling and the blanks around '=' stay,
    // while blanks after the old value go. An empty value leaves nothing after the '=', so "k = 1"
    // becomes "k =". Text such as ";c" behind a value is part of it and is replaced too. A value
    // that trimming or unquoting would change gets a pair of quotes, so "q" with its quotes is
    // written as ""q"". With repeated keys or sections the first one changes.
    const struct {
        std::string text;
        std::string section, key, value;
        std::string expected;
    } cases[] = {
        {"; head\n[Work]\n  FileName = old.txt  \nComponent=1\n", "work", "filename", "new.txt",
         "; head\n[Work]\n  FileName = new.txt\nComponent=1\n"},
        {"[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "A", "K", "3", "[A]\r\nk=3\r\n[B]\r\nk=2\r\n"},
        {"[A]\rk=1\r[B]\rk=2\r", "B", "k", "3", "[A]\rk=1\r[B]\rk=3\r"},
        {"[A]\nk=1", "A", "k", "22", "[A]\nk=22"},
        {"[A]\nk = 1\n", "A", "k", "", "[A]\nk =\n"},
        {"[A]\nk=1\n[A]\nk=2\n", "A", "k", "9", "[A]\nk=9\n[A]\nk=2\n"},
        {"[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
        {"[A]\nk=\"x\"\n", "A", "k", "y", "[A]\nk=y\n"},
        {"[A]\nk=1 ;c\n", "A", "k", "0", "[A]\nk=0\n"},
        {"[A]\nk=1\n", "A", "k", " padded ", "[A]\nk=\" padded \"\n"},
        {"[A]\nk=1\n", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n"},
        {"[A]\n;k=1\nk=2\n", "A", "k", "3", "[A]\n;k=1\nk=3\n"},
        {"\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
        {"[A]\n[x=1\n", "A", "[x", "2", "[A]\n[x=2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + c.key + "=" + c.value);
        std::string written = afterWrite(c.text, c.section, c.key, c.value);
        EXPECT_EQ(written, c.expected);
        // The exact bytes are not enough: reading them afresh must give the value passed in, which
        // proves that quotes added by the writer come off again.
        EXPECT_EQ(IniDocument::parse(written).readString(c.section, c.key), c.value);
    }
}

TEST(IniDocumentWrite, NewKeyFollowsTheLastKeyLine)
{
    // The new line goes after the section's last key line, or straight after the header if there
    // is none, so trailing comments, blank lines and noise stay below it. A line left open at the
    // end of the file is closed first, and the new line always gets a break of its own. That break
    // is the first style found in the file, not the neighbour's: after "k=1\r" in an LF file, j=2
    // ends in "\n".
    const struct {
        std::string text;
        std::string expected;  // after writing A.j=2
    } cases[] = {
        {"[A]\nk=1\n; about A\n\n[B]\nx=1\n", "[A]\nk=1\nj=2\n; about A\n\n[B]\nx=1\n"},
        {"[A]\n; no keys yet\n[B]\n", "[A]\nj=2\n; no keys yet\n[B]\n"},
        {"[A]\nk=1\n;c\nm=2\n\n", "[A]\nk=1\n;c\nm=2\nj=2\n\n"},
        {"[A]\nk=1\nnoise\n", "[A]\nk=1\nj=2\nnoise\n"},
        {"[A]", "[A]\nj=2\n"},
        {"[A]\nk=1", "[A]\nk=1\nj=2\n"},
        {"[A]\r\nk=1\r\n", "[A]\r\nk=1\r\nj=2\r\n"},
        {"[A]\rk=1\r", "[A]\rk=1\rj=2\r"},
        {"[A]\r\nk=1", "[A]\r\nk=1\r\nj=2\r\n"},
        {"x\r\n[A]\nk=1\n", "x\r\n[A]\nk=1\nj=2\r\n"},  // new lines take the file's style
        {"[A]\nk=1\r", "[A]\nk=1\rj=2\n"},
        {"[A]\nk=1\n[a]\nk=1\n", "[A]\nk=1\nj=2\n[a]\nk=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::string written = afterWrite(c.text, "A", "j", "2");
        EXPECT_EQ(written, c.expected);
        IniDocument again = IniDocument::parse(written);
        EXPECT_EQ(again.readString("A", "j"), "2");
        // The added line must not be taken for a header or push one out of place.
        EXPECT_EQ(again.sectionNames(), IniDocument::parse(c.text).sectionNames());
    }
    EXPECT_EQ(afterWrite("[A]\n", "A", "j", ""), "[A]\nj=\n");
}

TEST(IniDocumentWrite, NewSectionIsAppended)
{
    // The section goes to the very end, after any blank lines. If the last line is open it is
    // closed first, otherwise the header would run on behind its text. A file that is just a
    // byte-order mark counts as having such an open line, hence the break between the mark and
    // "[Note]".
    const struct {
        std::string text;
        std::string expected;  // after writing Note.k=v
    } cases[] = {
        {"", "[Note]\nk=v\n"},
        {"[A]\nk=1\n", "[A]\nk=1\n[Note]\nk=v\n"},
        {"[A]\nk=1", "[A]\nk=1\n[Note]\nk=v\n"},
        {"[A]\r\nk=1", "[A]\r\nk=1\r\n[Note]\r\nk=v\r\n"},
        {"[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n[Note]\r\nk=v\r\n"},
        {"[A]\rk=1\r", "[A]\rk=1\r[Note]\rk=v\r"},
        {"; just a comment", "; just a comment\n[Note]\nk=v\n"},
        {"[A]\n\n\n", "[A]\n\n\n[Note]\nk=v\n"},
        {"[]\nk=1\n", "[]\nk=1\n[Note]\nk=v\n"},
        {"[A]\nk=1\r", "[A]\nk=1\r[Note]\nk=v\n"},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF\n[Note]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::string written = afterWrite(c.text, "Note", "k", "v");
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(IniDocument::parse(written).readString("note", "K"), "v");
    }

    // One document takes several writes in a row without being parsed again, so each must find
    // what the ones before it added: FileName goes under the Work section that the first write
    // made.
    IniDocument doc = IniDocument::parse("");
    EXPECT_TRUE(doc.writeBool("Work", "Component", true));
    EXPECT_TRUE(doc.writeString("Work", "FileName", ""));
    EXPECT_TRUE(doc.writeBool("Home", "Component", false));
    EXPECT_EQ(doc.serialize(), "[Work]\nComponent=1\nFileName=\n[Home]\nComponent=0\n");
    EXPECT_TRUE(doc.readBool("Work", "Component", false));
    EXPECT_FALSE(doc.readBool("Home", "Component", true));
}

TEST(IniDocumentWrite, EraseRemovesTheFirstSectionOfThatName)
{
    // A section reaches from its header to the next one, so its comments and blank lines go with
    // it, and comments above the header stay. An empty "[]" also ends it and is left alone. The
    // empty name erases nothing, though such a header is there.
    const struct {
        std::string text;
        std::string section;
        bool erased;
        std::string expected;
    } cases[] = {
        {"; top\n[A]\nk=1\n; about A\n\n[B]\nk=2\n", "a", true, "; top\n[B]\nk=2\n"},
        {"[A]\nk=1\n[a]\nk=2\n", "A", true, "[a]\nk=2\n"},
        {"[A]\nk=1\n[B]\nk=2", "B", true, "[A]\nk=1\n"},
        {"[A]\nk=1\n[]\nx=1\n", "A", true, "[]\nx=1\n"},
        {"[A]\r\nk=1\r\n[B]\r\n", "A", true, "[B]\r\n"},
        {"[A]\nk=1\n", "B", false, "[A]\nk=1\n"},
        {"[]\nk=1\n", "", false, "[]\nk=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + c.section);
        IniDocument doc = IniDocument::parse(c.text);
        EXPECT_EQ(doc.eraseSection(c.section), c.erased);
        EXPECT_EQ(doc.serialize(), c.expected);
        // The names held by the edited document must agree with those of a fresh parse, as later
        // calls on it rely on them.
        EXPECT_EQ(IniDocument::parse(c.expected).sectionNames(), doc.sectionNames());
    }

    IniDocument dup = IniDocument::parse("[A]\nk=1\n[B]\n[a]\nk=2\n");
    ASSERT_TRUE(dup.eraseSection("A"));
    EXPECT_EQ(dup.readString("A", "k"), "2");  // the next one is now the first
    ASSERT_TRUE(dup.writeString("A", "k", "3"));
    EXPECT_EQ(dup.serialize(), "[B]\n[a]\nk=3\n");
    EXPECT_TRUE(dup.eraseSection("A"));
    EXPECT_FALSE(dup.eraseSection("A"));
    EXPECT_FALSE(dup.hasSection("A"));
    EXPECT_EQ(dup.serialize(), "[B]\n");
}

TEST(IniDocumentWrite, AppendAfterErasingTheLastSections)
{
    // The erased section held the file's open last line. What remains ends in a break, so the new
    // section must follow without a second one, which would leave a blank line.
    IniDocument doc = IniDocument::parse("[A]\nk=1\n[B]\nk=2");
    ASSERT_TRUE(doc.eraseSection("B"));
    ASSERT_TRUE(doc.writeString("C", "k", "v"));
    EXPECT_EQ(doc.serialize(), "[A]\nk=1\n[C]\nk=v\n");

    // Nothing is left after the erase, yet the new lines end in CRLF: the style found when parsing
    // is kept. A document parsed from empty text would use LF.
    IniDocument only = IniDocument::parse("[A]\r\nk=1");
    ASSERT_TRUE(only.eraseSection("A"));
    ASSERT_TRUE(only.writeString("A", "k", "2"));
    EXPECT_EQ(only.serialize(), "[A]\r\nk=2\r\n");
}

TEST(IniDocumentWrite, RefusesWhatCannotBeReadBack)
{
    // Each row would be lost or read differently. A line break ends the line early, and blanks at
    // the edges of a name are trimmed. A key with '=' would be split at it, one starting with ';'
    // would be a comment, and "[k]" would be a header. The key "[k" is allowed by itself, but with
    // the value "x]" the line "[k=x]" would be a header. A NUL is refused as well, though the
    // reader passes one through.
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"A\nB", "k", "v"},
        {"A\rB", "k", "v"},
        {"A\0"s, "k", "v"},
        {"", "k", "v"},
        {" A", "k", "v"},
        {"A\t", "k", "v"},
        {"A", "", "v"},
        {"A", "k\r", "v"},
        {"A", "k\n", "v"},
        {"A", "k\0"s, "v"},
        {"A", " k", "v"},
        {"A", "k\t", "v"},
        {"A", "a=b", "v"},
        {"A", "=", "v"},
        {"A", ";k", "v"},
        {"A", "[k]", "v"},
        {"A", "[k", "x]"},
        {"A", "k", "v\n"},
        {"A", "k", "v\r\nw"},
        {"A", "k", "v\0"s},
    };
    // The three texts send the same rows down different ways: a new section, an existing section
    // with the key k, and one whose key already starts with '['.
    const std::vector<std::string> docs = {"", "[A]\nk=1\n", "[A]\n[k=1\n"};
    for (const std::string& text : docs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(text) + " " + testing::PrintToString(c.section) + " / " +
                         testing::PrintToString(c.key) + " / " + testing::PrintToString(c.value));
            IniDocument doc = IniDocument::parse(text);
            EXPECT_FALSE(doc.writeString(c.section, c.key, c.value));
            // A refusal must come before any change. A section header added ahead of the check on
            // the key would show up here.
            EXPECT_EQ(doc.serialize(), text);
        }
        IniDocument doc = IniDocument::parse(text);
        EXPECT_FALSE(doc.writeBool("A\n", "k", true));
        EXPECT_FALSE(doc.writeBool("A", "", true));
        EXPECT_EQ(doc.serialize(), text);
    }
    // An existing key that starts with '[' must not turn into a header.
    IniDocument odd = IniDocument::parse("[A]\n[k=1\n");
    // The line would become "[k=]", which closes the bracket. The value "2" on the next line has
    // no ']' and is accepted.
    EXPECT_FALSE(odd.writeString("A", "[k", "]"));
    EXPECT_TRUE(odd.writeString("A", "[k", "2"));
    EXPECT_EQ(odd.serialize(), "[A]\n[k=2\n");
}

TEST(IniDocumentWrite, AwkwardNamesAndValuesReadBack)
{
    const std::vector<std::string> sections = {"A]B", "[", "[x]", "a;b", "#", "N\xC3\xBCte", "a b", "x=y"};
    const std::vector<std::string> keys = {"k", "a b", "#k", "k;", "[k", "k]", "\"k\"", "'"};
    const std::vector<std::string> values = {
        "", " ", "  lead", "trail  ", "\tx", "\"q\"", "'q'", "\"", "'", "\"a'", "a;b", "#x", "a=b",
        "[x]", "x]", "\"\"", "\xEF\xBB\xBF", "\xFF\xFE",
    };
    // The empty text makes each write add a section; the second has CRLF breaks and a section that
    // none of the names match, so the new one must follow it.
    for (const std::string& base : {std::string(), std::string("[A]\r\nk=1\r\n")}) {
        for (const std::string& section : sections) {
            for (const std::string& key : keys) {
                for (const std::string& value : values) {
                    SCOPED_TRACE(section + " / " + key + " / " + testing::PrintToString(value));
                    IniDocument doc = IniDocument::parse(base);
                    bool stored = doc.writeString(section, key, value);
                    // "[k" with a value holding ']' would read as a header.
                    bool expectStored = !(key[0] == '[' && value.find(']') != std::string::npos);
                    // Of these keys only "[k" can be refused, and only with the values "[x]" and
                    // "x]".
                    ASSERT_EQ(stored, expectStored);
                    if (!stored)
                        continue;
                    // Reading goes through the serialized bytes, not the edited document, so a
                    // pair that exists just in memory would fail.
                    IniDocument again = IniDocument::parse(doc.serialize());
                    EXPECT_EQ(again.readString(section, key), value);
                    // and once more in place
                    ASSERT_TRUE(again.writeString(section, key, value + "z"));
                    // The added z changes what needs quoting: "trail  " no longer ends in blanks
                    // and 'q' no longer ends in its quote. It adds no ']', so a pair accepted
                    // before is accepted again.
                    EXPECT_EQ(IniDocument::parse(again.serialize()).readString(section, key), value + "z");
                }
            }
        }
    }
}

TEST(IniDocumentWrite, UntouchedBytesStayTheSame)
{
    // The CRLF at the top sets the style for added lines, while the tail mixes all three breaks
    // and ends without one. "stray=1" stands before any section and "loose" is not a key line;
    // both have to survive.
    const std::string head = "\xEF\xBB\xBF; Quorvane\r\n# not a comment\r\nstray=1\r\n\r\n";
    const std::string work = "[Work]\r\nFileName = work.txt\r\n; keep me\r\nUnknown='x'\r\n\r\n";
    const std::string tail = "[Home]\nComponent=0\r[]\nloose\n[Work]\nFileName=second.txt";
    IniDocument doc = IniDocument::parse(head + work + tail);
    ASSERT_TRUE(doc.writeString("Work", "FileName", "renamed.txt"));
    ASSERT_TRUE(doc.writeBool("WORK", "Component", true));
    // The new Component line follows Unknown, the last key line of the first Work section, and
    // comes before the blank line. The second Work section, in the tail, keeps its own FileName.
    EXPECT_EQ(doc.serialize(),
              head + "[Work]\r\nFileName = renamed.txt\r\n; keep me\r\nUnknown='x'\r\nComponent=1\r\n\r\n" + tail);
    EXPECT_EQ(doc.readString("Home", "Component"), "0");
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"Work", "Home", "Work"}));
}

TEST(IniDocumentWrite, MixedContentKeepsOtherSections)
{
    // Writes and erases over generated text: the written pair reads back and
    // every other section reads as before.
    Lcg rng{2024};
    for (int round = 0; round < 400; ++round) {
        const std::string text = mixedText(rng, rng.below(60));
        SCOPED_TRACE(testing::PrintToString(text));
        IniDocument doc = IniDocument::parse(text);
        const std::vector<std::string> names = doc.sectionNames();
        // One entry for each header, repeated names included. As lookups go to the first section
        // of a name, repeats hold the same value.
        std::vector<std::optional<std::string>> before;
        for (const std::string& n : names)
            before.push_back(doc.readString(n, "FileName"));

        // About one round in four adds a section even though there are some to choose from.
        // "Fresh" cannot already be present, since no piece of the generated text contains an r.
        const bool existing = !names.empty() && rng.below(4) != 0;
        const std::string target = existing ? names[rng.below(names.size())] : std::string("Fresh");
        // The reader accepts a NUL inside a header, but the writer does not take such a name, so
        // here the right result is a refusal with the text unchanged.
        if (target.find('\0') != std::string::npos) {
            EXPECT_FALSE(doc.writeString(target, "FileName", "x"));
            EXPECT_EQ(doc.serialize(), text);
            continue;
        }
        // Different in every round and not found among the pieces, so it cannot be a value that
        // was already there.
        const std::string value = "v" + std::to_string(round);
        ASSERT_TRUE(doc.writeString(target, "FileName", value));
        IniDocument written = IniDocument::parse(doc.serialize());
        ASSERT_EQ(written.readString(target, "FileName"), value);
        std::vector<std::string> expectedNames = names;
        if (!existing)
            expectedNames.push_back(target);
        ASSERT_EQ(written.sectionNames(), expectedNames);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // every section of the target's name reads from the first one
            EXPECT_EQ(written.readString(names[i], "FileName"), sameName(names[i], target) ? value : before[i]);
        }

        const std::vector<std::string> all = written.sectionNames();
        // The written section is among the names, so the list is not empty and the victim may be
        // that very section.
        const std::string victim = all[rng.below(all.size())];
        // Builds the expected names by dropping just the first match; later sections of the same
        // name must remain.
        std::vector<std::string> left;
        bool skipped = false;
        for (const std::string& n : all) {
            if (!skipped && sameName(n, victim))
                skipped = true;
            else
                left.push_back(n);
        }
        // Erasing is done on a copy, because the unerased document is still needed to compare the
        // other sections.
        IniDocument erasing = written;
        ASSERT_TRUE(erasing.eraseSection(victim));
        IniDocument erased = IniDocument::parse(erasing.serialize());
        // The edited document and a fresh parse of its bytes must both give these names.
        EXPECT_EQ(erasing.sectionNames(), left);
        EXPECT_EQ(erased.sectionNames(), left);
        for (const std::string& n : left) {
            // The victim's name is left out because a lookup of it now reaches the next section so
            // named, which may hold another value.
            if (!sameName(n, victim)) {
                EXPECT_EQ(erased.readString(n, "FileName"), written.readString(n, "FileName")) << n;
            }
        }
    }
}

TEST(IniDocumentScale, TenThousandSections)
{
    // Each section is looked up by name twice below. If every lookup walked the headers from the
    // top, that would come to about 100 million steps.
    const int count = 10000;
    std::string text = "; registry\r\n";
    for (int i = 0; i < count; ++i) {
        text += "[Note" + std::to_string(i) + "]\r\n";
        text += "FileName=note" + std::to_string(i) + ".txt\r\n";
        text += "Component=" + std::string(i % 3 == 0 ? "1" : "0") + "\r\n";
    }
    IniDocument doc = IniDocument::parse(text);
    const std::vector<std::string> names = doc.sectionNames();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(names[i], "Note" + std::to_string(i));
        ASSERT_EQ(doc.readString(names[i], "FileName"), "note" + std::to_string(i) + ".txt");
        // The default passed is the opposite of the stored value, so a lookup that found nothing
        // would fail the check.
        ASSERT_EQ(doc.readBool(names[i], "Component", i % 3 != 0), i % 3 == 0);
    }
    EXPECT_EQ(doc.serialize(), text);

    // Found despite the small n. The last section is Note9999, so Note10000 two lines down is new
    // and makes up for the erased Note0: the count is 10000 again.
    ASSERT_TRUE(doc.writeString("note5000", "FileName", "moved.txt"));
    ASSERT_TRUE(doc.eraseSection("Note0"));
    ASSERT_TRUE(doc.writeBool("Note10000", "Component", true));
    IniDocument again = IniDocument::parse(doc.serialize());
    EXPECT_EQ(again.sectionNames().size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(again.hasSection("Note0"));
    EXPECT_EQ(again.readString("Note5000", "FileName"), "moved.txt");
    // The neighbour of the changed section shows that the write did not slip by one.
    EXPECT_EQ(again.readString("Note4999", "FileName"), "note4999.txt");
    EXPECT_TRUE(again.readBool("Note10000", "Component", false));
}

// The one walk that reads every note gives what a lookup per section and key gives, on
// any bytes, the first section of a name standing for all of that name.
TEST(IniDocumentRead, ReadingAllSectionsAtOnceGivesWhatEachLookupGives)
{
    Lcg rng{33};
    // The first text repeats a section and a key, and in both cases the first must win. The second
    // has a commented-out key, an empty "[]" that gets no entry, and a "[C]" without keys that
    // still gets one.
    std::vector<std::string> texts = {
        "[A]\nFileName=a\nComponent=0\n[a]\nFileName=second\n[B]\ncomponent = 1\nfilename = \"  b \"\nFileName=later\n",
        "\xEF\xBB\xBF[A]\r\nFileName=x\r[B]\n;FileName=no\nFileName='y'\n[]\nFileName=none\n[C]",
    };
    for (int i = 0; i < 400; ++i)
        texts.push_back(mixedText(rng, 5 + rng.below(60)));
    const std::vector<std::string_view> keys = {"FileName", "Component"};
    for (const std::string& text : texts) {
        IniDocument doc = IniDocument::parse(text);
        const std::vector<IniDocument::SectionValues> all = doc.readSections(keys);
        // The expected sections: the first of each name, in file order and with its own spelling.
        std::vector<std::string> firsts;
        for (const std::string& name : doc.sectionNames()) {
            bool seen = false;
            for (const std::string& f : firsts)
                seen = seen || sameName(f, name);
            if (!seen)
                firsts.push_back(name);
        }
        // The loop below indexes both lists by the same number, so a difference in length has to
        // stop the test here.
        ASSERT_EQ(all.size(), firsts.size()) << text;
        for (std::size_t s = 0; s < all.size(); ++s) {
            EXPECT_EQ(std::string(all[s].name), firsts[s]) << text;
            // The values come in the order of the keys asked for. A missing key must be missing in
            // both answers, not empty in one of them.
            for (std::size_t k = 0; k < keys.size(); ++k)
                EXPECT_EQ(all[s].values[k], doc.readString(firsts[s], keys[k])) << text << " / " << keys[k];
        }
    }
}
