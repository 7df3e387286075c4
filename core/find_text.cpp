// Folding texts for the find, and looking through the folded copies.
#include "core/find_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::find {

namespace {

// Brings text to one common spelling and looks for typed words in the result. fold() and
// foldWithOrigins() run a Folder, which decodes UTF-8, folds width, gathers a character with the
// marks that may join it, then reorders, composes and case-folds that group. parseQuery() folds
// the typed words the same way, so a plain byte search is enough afterwards. search() and
// matches() work on copies folded earlier, while matchRanges() and excerpt() fold an original text
// themselves and use the recorded origins to point back into it.
struct Decomp {
    std::uint32_t cp;
    std::uint32_t offset;
    std::uint32_t length;
};
// The class decides how marks are ordered and what blocks a composition; a character not in the
// table has class 0.
struct Ccc {
    std::uint32_t cp;
    std::uint32_t ccc;
};
// Looked up by both halves together, so the entries must be sorted by first and then by second.
struct Pair {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t composite;
};
// One-to-one replacement used for both width and case; a character without an entry stands for
// itself.
struct Map {
    std::uint32_t from;
    std::uint32_t to;
};

#include "core/fold_tables.inc"

constexpr std::uint32_t kReplacement = 0xFFFD;

// Hangul syllables are composed and decomposed by arithmetic.
constexpr std::uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
// kNCount comes to 588 and kSCount to 11172, so the syllables run from AC00 to D7A3. kTCount
// includes the case of no trailing consonant, which is why kTBase lies one below the first real
// one.
constexpr std::uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount,
                        kSCount = kLCount * kNCount;

bool isHangulSyllable(std::uint32_t cp) { return cp >= kSBase && cp < kSBase + kSCount; }

// Binary search by cp: the table must be sorted by it with no repeats, or entries are silently
// missed. Gives null when there is no entry.
template <typename T, std::size_t N>
const T* findIn(const T (&table)[N], std::uint32_t cp) {
    const T* end = table + N;
    const T* it = std::lower_bound(table, end, cp, [](const T& e, std::uint32_t c) { return e.cp < c; });
    return it != end && it->cp == cp ? it : nullptr;
}

template <std::size_t N>
const Map* findMap(const Map (&table)[N], std::uint32_t cp) {
    const Map* end = table + N;
    const Map* it = std::lower_bound(table, end, cp, [](const Map& e, std::uint32_t c) { return e.from < c; });
    return it != end && it->from == cp ? it : nullptr;
}

// Nothing below U+0300 is a combining mark, so Latin text skips the search.
std::uint32_t cccOf(std::uint32_t cp) {
    if (cp < 0x300) return 0;
    const Ccc* c = findIn(kCcc, cp);
    return c ? c->ccc : 0;
}

// Whether cp can be the second half of a pair. Hangul vowels and trailing consonants are tested by
// range because composePair() joins them by arithmetic and not from the table.
bool isSecond(std::uint32_t cp) {
    if ((cp >= kVBase && cp < kVBase + kVCount) || (cp > kTBase && cp < kTBase + kTCount)) return true;
    return std::binary_search(std::begin(kSeconds), std::end(kSeconds), cp);
}

std::uint32_t widthFold(std::uint32_t cp) {
    // Only the ideographic space and the block of full-width and half-width forms are looked up;
    // the rest returns at once.
    if (cp != 0x3000 && (cp < 0xFF01 || cp > 0xFFEE)) return cp;
    const Map* m = findMap(kWidth, cp);
    return m ? m->to : cp;
}

// Must not use bmpInfo(): computeInfo() calls this while that table is being built, and going back
// into a static that is still being initialised is undefined. Once the table exists, caseFold() is
// the quicker way in.
std::uint32_t caseFoldLookup(std::uint32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    const Map* m = findMap(kCase, cp);
    return m ? m->to : cp;
}

// Returns 0 when the two do not compose. Hangul goes in two steps: 1112 and 1161 give AC00 + (18 *
// 21 + 0) * 28 = D558, then D558 and 11AB add 4 to give D55C.
std::uint32_t composePair(std::uint32_t a, std::uint32_t b) {
    if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount)
        return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    // Only a syllable without a trailing consonant, one whose offset divides by 28, can still take
    // one.
    if (isHangulSyllable(a) && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount)
        return a + (b - kTBase);
    const Pair* end = std::end(kPairs);
    const Pair* it = std::lower_bound(std::begin(kPairs), end, std::make_pair(a, b), [](const Pair& p, const std::pair<std::uint32_t, std::uint32_t>& k) {
        return p.first < k.first || (p.first == k.first && p.second < k.second);
    });
    return it != end && it->first == a && it->second == b ? it->composite : 0;
}

// Per character of the basic plane: what the folding has to do with it.
enum : std::uint8_t {
    kCombinesBack = 1,  // may join the character before it
    kDecomposes = 2,
    kMapped = 4,        // its width or case fold is another character
    kCased = 8,         // its case fold is another character
};

std::uint8_t computeInfo(std::uint32_t cp) {
    std::uint8_t info = 0;
    // What matters for joining backwards is the first character that will reach the buffer, so for
    // a decomposing character the start of its decomposition is tested instead of the character
    // itself.
    std::uint32_t first = cp;
    if (isHangulSyllable(cp)) {
        info |= kDecomposes;
    } else if (const Decomp* d = findIn(kDecomp, cp)) {
        info |= kDecomposes;
        first = kDecompPool[d->offset];
    }
    if (cccOf(first) != 0 || isSecond(first)) info |= kCombinesBack;
    if (widthFold(cp) != cp || caseFoldLookup(cp) != cp) info |= kMapped;
    if (caseFoldLookup(cp) != cp) info |= kCased;
    return info;
}

const std::array<std::uint8_t, 0x10000>& bmpInfo() {
    // Built once, on the first call, and then shared; C++ makes the initialisation of a local
    // static safe between threads. It spares the binary searches for each character of the basic
    // plane.
    static const std::array<std::uint8_t, 0x10000> table = [] {
        std::array<std::uint8_t, 0x10000> t{};
        for (std::uint32_t cp = 0; cp < 0x10000; ++cp) t[cp] = computeInfo(cp);
        return t;
    }();
    return table;
}

std::uint8_t infoOf(std::uint32_t cp) { return cp < 0x10000 ? bmpInfo()[cp] : computeInfo(cp); }

std::uint32_t caseFold(std::uint32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    // The flag settles the common case of a character without a case fold, so the table is
    // searched only when there is something to find.
    if (cp < 0x10000 && !(bmpInfo()[cp] & kCased)) return cp;
    return caseFoldLookup(cp);
}

// One character from s at i: its code point and length; a byte that starts no valid
// UTF-8 sequence is U+FFFD of length 1.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t* length) {
    // i must be below s.size(). As an example, E2 82 AC starts with 2, becomes 2 * 64 + 2 = 130
    // and then 130 * 64 + 44 = 8364, which is U+20AC.
    const auto b = static_cast<unsigned char>(s[i]);
    *length = 1;
    if (b < 0x80) return b;
    std::size_t n = 0;
    std::uint32_t cp = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // A sequence cut off by the end of the text yields one replacement for its first byte; the
    // caller then goes on at the next byte.
    if (i + n > s.size()) return kReplacement;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below the minimum of 0x80), values past the last
    // code point, and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return kReplacement;
    *length = n;
    return cp;
}

// Writes the shortest form: E9 becomes C3 (C0 | 3) and A9 (80 | 29). It does no checking, so cp
// must be a real code point.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Holds back one group at a time in buffer_, because whether a character stays as it is depends on
// what follows it. flush() ends the group and writes it out.
class Folder {
public:
    Folder(std::string& out, std::vector<std::uint32_t>* from, std::vector<std::uint32_t>* to)
        : out_(out), from_(from), to_(to) {}

    void run(std::string_view s, std::size_t limit) {
        const std::size_t n = s.size();
        std::size_t i = 0;
        while (i < n) {
            // Tested between characters, so the output may pass the limit by the last group
            // written. A group still in the buffer is dropped, which keeps the output an exact
            // prefix of the full folding.
            if (out_.size() >= limit) return;
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {
                // ASCII never joins what stands before it, so the pending group is complete.
                flush();
                // An ASCII character followed by another one (or by nothing) stands alone.
                if (i + 1 == n || static_cast<unsigned char>(s[i + 1]) < 0x80) {
                    emit(caseFold(b), i, i + 1);
                    ++i;
                    continue;
                }
                // The next byte is not ASCII and may start a mark, as in e followed by U+0301, so
                // this character has to wait in the buffer.
                push(b, std::uint32_t(i), std::uint32_t(i + 1), 0);
                ++i;
                continue;
            }
            std::size_t len = 0;
            // Width goes first, so that a form mapped to a combining mark can still join the
            // character before it.
            const std::uint32_t cp = widthFold(decode(s, i, &len));
            feed(cp, std::uint32_t(i), std::uint32_t(i + len));
            i += len;
        }
        flush();
    }

private:
    struct Item {
        std::uint32_t cp;
        std::uint32_t from, to;
        std::uint32_t ccc;
    };

    void feed(std::uint32_t cp, std::uint32_t from, std::uint32_t to) {
        const std::uint8_t info = infoOf(cp);
        // A character that cannot join backwards closes the group before it is added; one that can
        // is put in the same group.
        if (!(info & kCombinesBack)) flush();
        if (!(info & kDecomposes)) {
            push(cp, from, to, info & kCombinesBack ? cccOf(cp) : 0);
            return;
        }
        if (isHangulSyllable(cp)) {
            // The reverse of composePair(): D55C has offset 10588, and 10588 / 588 = 18 gives
            // 1112, the remainder 4 gives vowel 0, or 1161, and 10588 % 28 = 4 gives 11AB.
            const std::uint32_t s = cp - kSBase;
            push(kLBase + s / kNCount, from, to, 0);
            push(kVBase + (s % kNCount) / kTCount, from, to, 0);
            if (s % kTCount) push(kTBase + s % kTCount, from, to, 0);
            return;
        }
        // Never null here, since computeInfo() sets kDecomposes only for a syllable or for an
        // entry in this table. The parts are pushed without being decomposed again, so the pool
        // must hold full decompositions.
        const Decomp* d = findIn(kDecomp, cp);
        for (std::uint32_t k = 0; k < d->length; ++k) {
            const std::uint32_t c = kDecompPool[d->offset + k];
            push(c, from, to, cccOf(c));
        }
    }

    void push(std::uint32_t cp, std::uint32_t from, std::uint32_t to, std::uint32_t ccc) {
        buffer_.push_back(Item{cp, from, to, ccc});
    }

    void emit(std::uint32_t cp, std::size_t from, std::size_t to) {
        appendUtf8(out_, cp);
        if (from_) {
            // resize() fills only the bytes just added, so each byte of a character gets the same
            // origin. This needs the vectors to be as long as the text was before the character.
            from_->resize(out_.size(), std::uint32_t(from));
            to_->resize(out_.size(), std::uint32_t(to));
        }
    }

    void flush() {
        if (buffer_.empty()) return;
        // A group of one has nothing to reorder or compose, so only its case is folded.
        if (buffer_.size() == 1) {
            emit(caseFold(buffer_[0].cp), buffer_[0].from, buffer_[0].to);
            buffer_.clear();
            return;
        }
        // Taken before the sort moves the items. The whole range is given to each character the
        // group yields, because after reordering and composing no single source can be told.
        const std::uint32_t from = buffer_.front().from, to = buffer_.back().to;
        // Canonical order: the marks between two starters sorted by their class.
        for (std::size_t a = 0; a < buffer_.size();) {
            if (buffer_[a].ccc == 0) {
                ++a;
                continue;
            }
            std::size_t b = a;
            while (b < buffer_.size() && buffer_[b].ccc != 0) ++b;
            // The sort must be stable: marks of different classes may change places, such as 230,
            // 220 becoming 220, 230, but the order of two marks of one class carries meaning.
            std::stable_sort(buffer_.begin() + std::ptrdiff_t(a), buffer_.begin() + std::ptrdiff_t(b),
                             [](const Item& x, const Item& y) { return x.ccc < y.ccc; });
            a = b;
        }
        // Composition: each mark joins the starter before it unless something blocks it.
        composed_.clear();
        std::ptrdiff_t starter = -1;
        int lastCcc = -1;  // of the last character kept after the starter; -1: none
        for (const Item& it : buffer_) {
            const int cc = int(it.ccc);
            // A mark can join only if nothing kept since the starter has an equal or higher class.
            // With a kept mark of class 220, one of class 230 may still join; a second 230 after a
            // kept 230 may not.
            if (starter >= 0 && (lastCcc == -1 || (lastCcc != 0 && lastCcc < cc))) {
                if (const std::uint32_t c = composePair(composed_[std::size_t(starter)], it.cp)) {
                    // The starter is replaced in place and lastCcc stays as it was, so the next
                    // mark is tried against the new composite.
                    composed_[std::size_t(starter)] = c;
                    continue;
                }
            }
            if (cc == 0) {
                starter = std::ptrdiff_t(composed_.size());
                lastCcc = -1;
            } else {
                lastCcc = cc;
            }
            composed_.push_back(it.cp);
        }
        // Case comes after composition, so that a capital with its accent is looked up as one
        // character.
        for (std::uint32_t cp : composed_) emit(caseFold(cp), from, to);
        buffer_.clear();
    }

    std::string& out_;
    // Both pointers are set or both are null; emit() tests only this one before using the two.
    std::vector<std::uint32_t>* from_;
    std::vector<std::uint32_t>* to_;
    std::vector<Item> buffer_;
    // Scratch space for flush(), a member so that its memory is reused from group to group.
    std::vector<std::uint32_t> composed_;
};

std::size_t findIn(std::string_view hay, std::string_view needle, std::size_t from = 0) {
    if (needle.empty()) return from <= hay.size() ? from : std::string::npos;
    // The order of the tests matters: hay.size() - from would wrap around if from were past the
    // end.
    if (from >= hay.size() || hay.size() - from < needle.size()) return std::string::npos;
#if defined(__GLIBC__)
    const void* p = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    // Counted from the start of hay, not from the place where the search began, to agree with
    // std::string::find.
    return p ? std::size_t(static_cast<const char*>(p) - hay.data()) : std::string::npos;
#else
    return hay.find(needle, from);
#endif
}

// Bytes from 0x80 up never match, so splitting here cannot cut a UTF-8 sequence apart.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first match of any word in the folded text, searched in growing prefixes so that a
// long note is not folded whole to show one line.
bool firstMatch(std::string_view utf8, const Query& q, std::size_t* begin, std::size_t* end) {
    // Together with at, this tells when a match is settled. With a match at 4000, a longest word
    // of 10 and 4096 bytes folded, a word starting earlier would end before 4010 and so would have
    // been seen.
    std::size_t longest = 0;
    for (const std::string& w : q.words) longest = std::max(longest, w.size());
    for (std::size_t limit = 4096;; limit *= 8) {
        const FoldedWithOrigins f = foldWithOrigins(utf8, limit);
        // Folding that stopped early has at least limit bytes. A text that comes to exactly limit
        // counts as unfinished and is folded once more, which costs time but changes no result.
        const bool whole = f.text.size() < limit;
        std::size_t at = std::string::npos, len = 0;
        for (const std::string& w : q.words) {
            // npos is the largest value, so a word not found never beats a match. On a tie the
            // earlier word stays, which is the longer one in a query from parseQuery().
            const std::size_t p = findIn(f.text, w);
            if (p < at) at = p, len = w.size();
        }
        // A match is sure to be the first once no longer word could start before it
        // and run past what was folded.
        if (at != std::string::npos && (whole || at + longest <= f.text.size())) {
            *begin = f.from[at];
            *end = f.to[at + len - 1];
            return true;
        }
        if (whole) return false;
    }
}

// Steps back or on by whole characters.
std::size_t backChars(std::string_view s, std::size_t pos, std::size_t floor, std::size_t count) {
    while (count > 0 && pos > floor) {
        // Passes over continuation bytes to reach the lead byte, so one step back over C3 A9 moves
        // two bytes.
        --pos;
        while (pos > floor && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
        --count;
    }
    return pos;
}

std::size_t onChars(std::string_view s, std::size_t pos, std::size_t ceiling, std::size_t count) {
    while (count > 0 && pos < ceiling) {
        std::size_t len = 0;
        decode(s, pos, &len);
        // decode() sees all of s, so the step is held at the ceiling.
        pos = std::min(ceiling, pos + len);
        --count;
    }
    return pos;
}

// Counts by decode()'s rule, so a byte that starts no valid sequence is one character.
std::size_t countChars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        decode(s, i, &len);
        i += len;
        ++n;
    }
    return n;
}

}  // namespace

std::string fold(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    Folder(out, nullptr, nullptr).run(utf8, std::string::npos);
    return out;
}

FoldedWithOrigins foldWithOrigins(std::string_view utf8, std::size_t limit) {
    FoldedWithOrigins f;
    // Taking the smaller of the two first keeps the default limit of npos from overflowing when 8
    // is added. The sum is only a hint; the text may still grow past it.
    f.text.reserve(std::min(utf8.size(), limit) + 8);
    Folder(f.text, &f.from, &f.to).run(utf8, limit);
    return f;
}

Query parseQuery(std::string_view typed) {
    // Folding comes before splitting, so repeats are found whatever their case: "Foo foo barbaz"
    // leaves foo and barbaz, and the sort below puts barbaz first.
    const std::string folded = fold(typed);
    Query q;
    std::size_t i = 0;
    while (i < folded.size()) {
        while (i < folded.size() && isSpace(folded[i])) ++i;
        std::size_t j = i;
        while (j < folded.size() && !isSpace(folded[j])) ++j;
        if (j > i) {
            std::string w = folded.substr(i, j - i);
            if (std::find(q.words.begin(), q.words.end(), w) == q.words.end()) q.words.push_back(std::move(w));
        }
        i = j;
    }
    // The longest first: it is the rarest, and a note without it is passed over sooner.
    std::stable_sort(q.words.begin(), q.words.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return q;
}

bool matches(const Doc& doc, const Query& query, Hit* hit) {
    // An empty query finds nothing, although each of its zero words would trivially be present.
    if (query.empty()) return false;
    bool allInName = true;
    for (const std::string& w : query.words) {
        // Each word is judged alone, so one may be in the name and another in the text. The text
        // is searched only for words the name lacks, and hit is written only on success.
        if (findIn(doc.foldedName, w) != std::string::npos) continue;
        allInName = false;
        if (findIn(doc.foldedText, w) == std::string::npos) return false;
    }
    if (hit) hit->allInName = allInName;
    return true;
}

std::vector<Hit> search(const std::vector<Doc>& docs, const Query& query) {
    // Two lists keep the docs' order within each rank without a sort; the text hits are appended
    // to the name hits at the end.
    std::vector<Hit> names, texts;
    if (query.empty()) return names;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        Hit h;
        h.doc = i;
        if (!matches(docs[i], query, &h)) continue;
        (h.allInName ? names : texts).push_back(h);
    }
    names.insert(names.end(), texts.begin(), texts.end());
    return names;
}

std::vector<Range> matchRanges(std::string_view utf8, const Query& query) {
    std::vector<Range> all;
    if (query.empty()) return all;
    const FoldedWithOrigins f = foldWithOrigins(utf8);
    for (const std::string& w : query.words) {
        // The search goes on behind the whole match, so "aa" in "aaaa" is found at 0 and 2 but not
        // at 1.
        for (std::size_t p = findIn(f.text, w); p != std::string::npos; p = findIn(f.text, w, p + w.size()))
            all.push_back(Range{f.from[p], f.to[p + w.size() - 1]});
    }
    std::sort(all.begin(), all.end(), [](const Range& a, const Range& b) {
        // Of two ranges with the same start the longer comes first, so the pass below keeps it.
        // With foobar and bar in "foobar", [0, 6) stays and [3, 6) is dropped.
        return a.begin < b.begin || (a.begin == b.begin && a.end > b.end);
    });
    std::vector<Range> out;
    for (const Range& r : all)
        if (out.empty() || r.begin >= out.back().end) out.push_back(r);
    return out;
}

Excerpt excerpt(std::string_view utf8, const Query& query, std::size_t maxChars) {
    Excerpt e;
    std::size_t mb = 0, me = 0;
    if (!query.empty() && firstMatch(utf8, query, &mb, &me)) {
        e.found = true;
    } else {
        // Nothing in the text: its first line that says something.
        std::size_t i = 0;
        while (i < utf8.size() && isSpace(utf8[i])) ++i;
        mb = me = i;
    }
    // The search starts at the byte before the match; at 0 there is none, and mb - 1 would wrap
    // around to npos.
    const std::size_t nl = mb == 0 ? std::string::npos : utf8.rfind('\n', mb - 1);
    const std::size_t lineStart = nl == std::string::npos ? 0 : nl + 1;
    std::size_t lineEnd = utf8.find('\n', me);
    if (lineEnd == std::string::npos) lineEnd = utf8.size();
    if (me > lineEnd) me = lineEnd;  // a match never spans a line break; kept safe
    const std::size_t markChars = countChars(utf8.substr(mb, me - mb));
    const std::size_t room = maxChars > markChars ? maxChars - markChars : 0;
    // A third of the room goes before the match. With 40 characters and a match of 4 the room is
    // 36, so up to 12 go before it.
    const std::size_t beforeChars = room / 3;
    std::size_t start = backChars(utf8, mb, lineStart, beforeChars);
    const std::size_t usedBefore = countChars(utf8.substr(start, mb - start));
    std::size_t stop = onChars(utf8, me, lineEnd, room - usedBefore);
    // Room left after the line's end goes before the match.
    const std::size_t usedAfter = countChars(utf8.substr(me, stop - me));
    // For a match near the line's end: with a room of 36, 12 used before and 4 after, the start
    // moves back up to 20 characters more.
    if (usedBefore + usedAfter < room) start = backChars(utf8, start, lineStart, room - usedBefore - usedAfter);
    e.cutBefore = start > lineStart;
    e.cutAfter = stop < lineEnd;
    e.line = std::string(utf8.substr(start, stop - start));
    // The line was cut at the LF, so a CRLF text leaves its CR behind here.
    if (e.line.size() && e.line.back() == '\r') e.line.pop_back();
    if (e.found) e.mark = Range{mb - start, me - start};
    return e;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 0;
        const std::uint32_t cp = decode(utf8, i, &len);
        // Characters beyond the basic plane take a surrogate pair, so an ASCII letter and one such
        // character make 3 units.
        n += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
    return n;
}

}  // namespace qv::find
