// Tests of the find's rules: what a typed word finds, in which order, and the line shown.
#include "core/find_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::find {
namespace {

// One note and what is typed: found or not, and by its name alone or not.
struct MatchCase {
    const char* what;
    std::string name;
    // Empty in the rows that stand for a note whose text has not been read yet.
    std::string text;
    std::string typed;
    bool found;
    // Compared only when found is true, so the false in the rows that expect no match checks
    // nothing.
    bool allInName;
};

class FindMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindMatch, FindsEveryTypedWordInTheNameOrTheText) {
    const MatchCase& c = GetParam();
    // Name and text are folded here, but the typed words go to parseQuery as they are. It has to
    // fold them itself: "Bread" is held as "bread", which a raw "bREAD" would not find.
    const Doc doc{fold(c.name), fold(c.text)};
    Hit hit;
    EXPECT_EQ(matches(doc, parseQuery(c.typed), &hit), c.found) << c.what;
    if (c.found) {
        EXPECT_EQ(hit.allInName, c.allInName) << c.what;
    }
}

// Some rows rest on Unicode rules. A q with a dot below and a dot above has no single composed
// character, so the two marks must be put into one order before comparing. The jamo U+1112, U+1161
// and U+11AB make up the syllable 한. In the row with bytes that are not UTF-8 the literal is split
// after \xfe, because a hex escape takes in every hex digit that follows and would swallow "cd".
INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatch,
    ::testing::Values(
        MatchCase{"a word in the text", "購物", "buy bread and milk", "bread", true, false},
        MatchCase{"a word in the name", "Shopping", "", "shop", true, true},
        MatchCase{"letter case folded both ways", "x", "Bread", "bREAD", true, false},
        MatchCase{"every word must be there", "x", "bread and milk", "bread eggs", false, false},
        MatchCase{"words may be split between name and text", "Shopping", "bread", "shopping bread", true, false},
        MatchCase{"the words in any order", "x", "milk then bread", "bread milk", true, false},
        MatchCase{"a CJK part of a word", "x", "明天去超市買牛奶", "超市", true, false},
        MatchCase{"CJK words typed with an ideographic space", "x", "明天去超市買牛奶", "牛奶\u3000明天", true, false},
        MatchCase{"full-width letters typed find half-width ones", "x", "Report 2026", "ＲＥＰＯＲＴ　２０２６", true, false},
        MatchCase{"half-width ones typed find full-width text", "x", "ＡＢＣ株式会社", "abc", true, false},
        MatchCase{"half-width katakana find full-width", "x", "カタカナ", "ｶﾀｶﾅ", true, false},
        MatchCase{"half-width voiced katakana compose", "x", "ガイド", "ｶﾞｲﾄﾞ", true, false},
        MatchCase{"decomposed text found by a composed word", "x", "cafe\u0301 au lait", "café", true, false},
        MatchCase{"composed text found by a decomposed word", "x", "café au lait", "cafe\u0301", true, false},
        MatchCase{"an accent is not nothing", "x", "cafe au lait", "café", false, false},
        MatchCase{"Greek capitals fold", "x", "ΑΘΗΝΑ", "αθηνα", true, false},
        MatchCase{"marks in either order", "x", "q\u0323\u0307", "q\u0307\u0323", true, false},
        MatchCase{"Hangul jamo compose", "x", "한국어", "\u1112\u1161\u11AB국", true, false},
        MatchCase{"nothing typed finds nothing", "x", "text", "   ", false, false},
        MatchCase{"a note not read yet is found by name", "Reading list", "", "list", true, true},
        MatchCase{"a note not read yet is not found by text", "Reading list", "", "novel", false, false},
        MatchCase{"bytes that are not UTF-8 do not stop the find", "x", "ab\xff\xfe" "cd needle", "needle", true, false}));

TEST(Find, NamesComeBeforeTextsAndEachKeepsTheStripOrder) {
    const std::vector<Doc> docs{
        {fold("Groceries"), fold("milk")},       // 0: by text
        {fold("Milk prices"), fold("")},          // 1: by name
        {fold("Recipes"), fold("no")},            // 2: not found
        {fold("Dairy"), fold("MILK and eggs")},   // 3: by text
        {fold("milk run"), fold("milk too")},     // 4: by name
    };
    const std::vector<Hit> hits = search(docs, parseQuery("milk"));
    std::vector<std::size_t> order;
    for (const Hit& h : hits) order.push_back(h.doc);
    // Notes 1 and 4 have the word in their name, 0 and 3 in their text. Note 4 has it in both and
    // is still listed once, among the names.
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 4, 0, 3}));
}

TEST(Find, FoldingIsStableAndKeepsPlainText) {
    // Folding a second time must change nothing, or text folded twice would stop matching a word
    // folded once. The last sample has its two marks out of canonical order, so it needs
    // reordering as well as composing.
    for (const std::string s : {"plain ascii text", "明天去超市", "Ünïcödé", "ｶﾞｲﾄﾞ ＡＢＣ", "e\u0301\u0323"}) {
        const std::string once = fold(s);
        EXPECT_EQ(fold(once), once) << s;
    }
    EXPECT_EQ(fold("plain text\nline two"), "plain text\nline two");
    EXPECT_EQ(fold("ＡＢＣ　ｄｅｆ"), "abc def");
    EXPECT_EQ(fold("E\u0301"), "\u00e9");
}

// The line shown under a result: the line around the first match, the match marked.
struct ExcerptCase {
    const char* what;
    std::string text;
    std::string typed;
    std::string line;
    // The marked part as the note has it, not as folded; empty when nothing is to be marked.
    std::string marked;
    // True when part of the line is left off in front of what is shown; the next field says the
    // same of its end.
    bool cutBefore;
    bool cutAfter;
};

class FindExcerpt : public ::testing::TestWithParam<ExcerptCase> {};

TEST_P(FindExcerpt, ShowsTheLineAroundTheFirstMatch) {
    const ExcerptCase& c = GetParam();
    // The limit of 24 counts characters: the cut CJK row shows 24 of them, which are 72 bytes. Of
    // the room left beside the match about a third goes in front: 6 of 18 characters for "needle",
    // 7 of 22 for "找到".
    const Excerpt e = excerpt(c.text, parseQuery(c.typed), 24);
    EXPECT_EQ(e.line, c.line) << c.what;
    // The mark holds byte offsets into the shown line, not into the whole text. An equal begin and
    // end gives the empty string that the row without a mark expects.
    EXPECT_EQ(e.line.substr(e.mark.begin, e.mark.end - e.mark.begin), c.marked) << c.what;
    EXPECT_EQ(e.cutBefore, c.cutBefore) << c.what;
    EXPECT_EQ(e.cutAfter, c.cutAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindExcerpt,
    ::testing::Values(
        ExcerptCase{"the line of the match", "first line\nbuy Bread today\nlast", "bread", "buy Bread today", "Bread", false, false},
        ExcerptCase{"the first of several words", "one\ntwo milk\nthree bread", "bread milk", "two milk", "milk", false, false},
        ExcerptCase{"a long line cut around the match",
                    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa needle bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "needle",
                    "aaaaa needle bbbbbbbbbbb", "needle", true, true},
        ExcerptCase{"CJK cut by characters, not bytes", "一二三四五六七八九十一二三四五六七八九十找到了一二三四五六七八九十一二三四五六七八九十", "找到",
                    "四五六七八九十找到了一二三四五六七八九十一二三四", "找到", true, true},
        ExcerptCase{"the marked range is the text as written", "x\nCafe\u0301 noir", "café", "Cafe\u0301 noir", "Cafe\u0301", false, false},
        ExcerptCase{"full-width text marked whole", "報告ＲＥＰＯＲＴ完成", "report", "報告ＲＥＰＯＲＴ完成", "ＲＥＰＯＲＴ", false, false},
        ExcerptCase{"found by name only: the first line, nothing marked", "\n\nfirst words\nmore", "zzz", "first words", "", false, false}));

TEST(Find, TheFirstMatchInALongTextIsFoundWithoutMissingAnEarlierOne) {
    // A longer word whose first match straddles the first prefix looked at.
    std::string text(4090, 'x');
    // The word takes bytes 4091 to 4100, so a cut at 4096 leaves just "longe" in front of it. It
    // also contains "word", at 4097, so a search that settled for that match would mark the wrong
    // place.
    text += " longerword ";
    text += std::string(50000, 'y');
    text += " word ";
    const Excerpt e = excerpt(text, parseQuery("word longerword"), 24);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(e.line.substr(e.mark.begin, e.mark.end - e.mark.begin), "longerword");
}

TEST(Find, MatchRangesAreEveryPlaceInOrder) {
    const std::string text = "Milk, bread; MILK again and milky";
    const std::vector<Range> r = matchRanges(text, parseQuery("milk bread"));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (Range{0, 4}));
    EXPECT_EQ(r[1], (Range{6, 11}));
    EXPECT_EQ(r[2], (Range{13, 17}));
    // The end is exclusive, and a match need not be a whole word: this is the "milk" of "milky",
    // without its y.
    EXPECT_EQ(r[3], (Range{28, 32}));
    // One unit each for the a and the CJK character, and a surrogate pair for the last, which lies
    // above U+FFFF.
    EXPECT_EQ(utf16Length("a明\xF0\x9F\x98\x80"), 4u);
}

}  // namespace
}  // namespace qv::find
