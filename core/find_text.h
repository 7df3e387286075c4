#pragma once
// Finding notes by what they say: the words typed are looked for in each note's name and
// text with letter case, full-width and half-width forms and the composed and decomposed
// spellings of a character all alike. Each text is folded once, when it is read; a key
// then only looks through the folded copies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::find {

// The folded form of a UTF-8 text: full-width and half-width forms to their ordinary ones,
// canonical composition (NFC), simple case folding. Bytes that are not UTF-8 count as
// U+FFFD. Folding a folded text changes nothing.
std::string fold(std::string_view utf8);

// The same, with where each folded byte came from: the byte range of the original text
// (the whole character, or the whole composed group) that gave it.
struct FoldedWithOrigins {
    std::string text;
    std::vector<std::uint32_t> from;  // per folded byte: first original byte
    std::vector<std::uint32_t> to;    // per folded byte: one past its last original byte
};
// limit: folding may stop once this many folded bytes are made.
FoldedWithOrigins foldWithOrigins(std::string_view utf8, std::size_t limit = std::string::npos);

// What was typed: its words, folded, each found as it stands anywhere in a name or text
// (CJK has no spaces between words: a part of a word is found inside it).
struct Query {
    std::vector<std::string> words;  // folded, no repeats, the longest first
    bool empty() const { return words.empty(); }
};
Query parseQuery(std::string_view typed);

// One note as the find sees it.
struct Doc {
    std::string foldedName;
    std::string foldedText;  // empty while the text is not read yet
};

struct Hit {
    std::size_t doc = 0;            // index in the docs searched
    bool allInName = false;         // every word is in the name
    std::size_t textAt = std::string::npos;  // first match in the folded text, if any
    std::size_t textLength = 0;
};

// The docs in which every word is in the name or the text: first those whose name holds
// every word, then the others, each in the docs' order.
std::vector<Hit> search(const std::vector<Doc>& docs, const Query& query);
// Just whether one doc is found (the same rule).
bool matches(const Doc& doc, const Query& query, Hit* hit = nullptr);

// Every place a word of the query is found in an original UTF-8 text, as byte ranges of
// that text, in order, not overlapping.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Range& o) const { return begin == o.begin && end == o.end; }
};
std::vector<Range> matchRanges(std::string_view utf8, const Query& query);

// The line around the first match in an original text: at most about maxChars characters
// of it, the match's byte range within the excerpt.
struct Excerpt {
    std::string line;     // UTF-8, no line break
    Range mark;           // within line; empty when nothing matched
    bool cutBefore = false;  // the line goes on before the excerpt
    bool cutAfter = false;   // and after it
    bool found = false;
};
Excerpt excerpt(std::string_view utf8, const Query& query, std::size_t maxChars = 40);

// UTF-16 code units in a UTF-8 prefix (for placing a byte range in a Qt text).
std::size_t utf16Length(std::string_view utf8);

}  // namespace qv::find
