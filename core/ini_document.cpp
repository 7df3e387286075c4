// The registry's INI reader and writer, every byte it does not change kept.
#include "core/ini_document.h"

#include "core/ini_text.h"

#include <cstring>

#include <climits>

namespace qv {

namespace {

using ini::equalsIgnoreCase;
using ini::isBlank;
using ini::lowerAscii;
using ini::trimmed;

// Keeps an INI file as a list of raw chunks, one for each section with its header line, so that
// edits touch only the bytes they must. parse() cuts the text at the headers and indexes the named
// chunks by lowercased name; reading scans a chunk's lines anew each time, and serialize() joins
// the live chunks again. The index stores positions in the chunk list, so erasing only marks a
// chunk dead and new sections go at the end. Writes first check that the new line would read back
// as intended, and change nothing if it would not.
std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool holdsLineBreakOrNul(std::string_view s)
{
    // The length is given because the set holds a NUL, at which a plain literal would end.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line of a buffer: [begin, contentEnd) is its text, [contentEnd, end) its
// line break (empty for a last line without one).
struct LineSpan {
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t end;
};

// pos may equal the buffer's size, which gives an empty line without a break. For "a=1\r\nb" from
// 0, the LF is at 4 and the CR at 3, so the result is {0, 3, 5}.
LineSpan lineAt(std::string_view buf, std::size_t pos)
{
    // The next LF, then a CR before it (find_first_of calls memchr once for every byte
    // it passes).
    const char* begin = buf.data() + pos;
    std::size_t left = buf.size() - pos;
    const void* lf = std::memchr(begin, '\n', left);
    std::size_t upTo = lf ? std::size_t(static_cast<const char*>(lf) - begin) : left;
    // Looks only as far as the LF, so a lone CR earlier on counts as a break of its own.
    const void* cr = std::memchr(begin, '\r', upTo);
    std::size_t brk = pos + (cr ? std::size_t(static_cast<const char*>(cr) - begin) : upTo);
    if (brk == buf.size())
        return {pos, buf.size(), buf.size()};
    std::size_t end = brk + 1;
    // CR and LF together make one break; otherwise an empty line would appear between them.
    if (buf[brk] == '\r' && end < buf.size() && buf[end] == '\n')
        ++end;
    return {pos, brk, end};
}

// If text (one line without its break) is a section header, stores its
// trimmed name and returns true.
bool headerName(std::string_view text, std::string_view& name)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] != '[')
        return false;
    // The last bracket closes the name, so "[a]b] x" is section "a]b" and what follows the bracket
    // is ignored. "[]" counts as a header with an empty name.
    std::size_t close = text.rfind(']');
    if (close == std::string_view::npos || close < i)
        return false;
    name = trimmed(text.substr(i + 1, close - i - 1));
    return true;
}

enum class LineKind { Other, Comment, Key };

// key is a view into the classified line, so it must not be used once that text changes.
struct KeyLine {
    LineKind kind = LineKind::Other;
    std::string_view key;    // trimmed
    std::size_t equals = 0;  // offset of the '=' within the line text
};

// Classifies a line inside a section (never its header line).
KeyLine classify(std::string_view text)
{
    KeyLine out;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // Tested before looking for '=', so ";a=1" is a comment and not a key.
    if (i < text.size() && text[i] == ';') {
        out.kind = LineKind::Comment;
        return out;
    }
    // The first '=' divides the line: "a=b=c" is key a with b=c after it. A line without one is
    // Other and is passed over.
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return out;
    out.kind = LineKind::Key;
    out.key = trimmed(text.substr(0, eq));
    out.equals = eq;
    return out;
}

// Both the reads and the check in readsBackAs() go through here, so a value is accepted for
// writing by the same rule that will later read it.
std::string decodeValue(std::string_view raw) { return std::string(ini::valueOf(raw)); }

// Blanks at either end, or a matching pair of quotes around the whole, call for an outer pair of
// quotes. Quotes inside are not escaped; readsBackAs() tells whether the result holds.
std::string encodeValue(std::string_view value)
{
    bool needsQuotes = false;
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back())))
        needsQuotes = true;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        needsQuotes = true;
    if (!needsQuotes)
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

// True when `line`, placed inside a section, reads back as key=value.
bool readsBackAs(std::string_view line, std::string_view key, std::string_view value)
{
    // Catches keys that would change the line's meaning: "[a]" would make it a header, ";a" a
    // comment, and "a=b" would be read as key a.
    std::string_view ignored;
    if (headerName(line, ignored))
        return false;
    KeyLine kl = classify(line);
    return kl.kind == LineKind::Key && equalsIgnoreCase(kl.key, key) &&
           decodeValue(line.substr(kl.equals + 1)) == value;
}

// Names are trimmed on reading, so one with a blank at either end could never be found again under
// the same spelling.
bool storableName(std::string_view name)
{
    return !name.empty() && !holdsLineBreakOrNul(name) && !isBlank(name.front()) &&
           !isBlank(name.back());
}

bool endsWithBreak(const std::string& s)
{
    return !s.empty() && (s.back() == '\n' || s.back() == '\r');
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts a sign, then decimal digits or hex after $ or 0x, with nothing before or after: "-0x1F"
// is -31 and "$1F" is 31. On failure out is left as it was.
bool parseProfileInt(std::string_view text, long long& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Covers the empty text as well as a lone sign or prefix, such as "-" or "0x".
    if (i == text.size())
        return false;
    // Accumulate the magnitude as unsigned, saturating.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : static_cast<unsigned long long>(LLONG_MAX);
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        int d = hexDigit(text[i]);
        // hexDigit() serves both bases, so in decimal the letters are turned away by their value
        // of 10 or more.
        if (d < 0 || d >= base)
            return false;
        // Once saturated the loop still runs on, so that a wrong character at the end of a very
        // long number is refused.
        if (!saturated) {
            // Tests before multiplying, so nothing overflows. For a positive number,
            // 922337203685477580 followed by 7 just fits the limit, while followed by 8 it
            // saturates.
            if (magnitude > (limit - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
                saturated = true;
                magnitude = limit;
            } else {
                magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            }
        }
    }
    // The lowest value has no positive counterpart in long long, so it is chosen by name instead
    // of by negation.
    if (negative)
        out = magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        out = static_cast<long long>(magnitude);
    return true;
}

IniDocument IniDocument::parse(std::string_view bytes)
{
    IniDocument doc;
    bool sawBreak = false;

    // chunk boundaries collected first, then cut out in one pass
    struct Start {
        std::size_t offset;
        bool named;
        std::string_view name;
    };
    // The names are views into bytes; they are copied into the chunks before parse() returns.
    std::vector<Start> starts;
    // Stands for the text before the first header; if there is none, the empty chunk is skipped
    // below.
    starts.push_back({0, false, {}});

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        LineSpan ln = lineAt(bytes, pos);
        // The first break found sets the style for lines added later; existing lines keep their
        // own, even in a mixed file.
        if (!sawBreak && ln.end > ln.contentEnd) {
            sawBreak = true;
            std::size_t len = ln.end - ln.contentEnd;
            doc.lineBreak_ = len == 2 ? LineBreak::CRLF : (bytes[ln.contentEnd] == '\n' ? LineBreak::LF : LineBreak::CR);
        }
        std::string_view text = bytes.substr(ln.begin, ln.contentEnd - ln.begin);
        // Editors save files with a UTF-8 byte-order mark; the mark stays part
        // of the first line's bytes, so "\xEF\xBB\xBF[A]" is still section A.
        if (pos == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            text.remove_prefix(kUtf8Bom.size());
        std::string_view name;
        if (headerName(text, name)) {
            // After a named section an empty header opens a chunk without a name, so the keys
            // below it are not taken for that section's.
            bool named = !name.empty();
            if (named || starts.back().named)
                starts.push_back({pos, named, name});
            // else: an unnamed header right after unnamed text joins it
        }
        pos = ln.end;
    }

    doc.chunks_.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Each chunk runs up to the next one's start, so the chunks joined together give back the
        // input byte for byte.
        std::size_t end = i + 1 < starts.size() ? starts[i + 1].offset : bytes.size();
        if (end == starts[i].offset && i == 0)
            continue;  // no text before the first header
        Chunk c;
        c.raw.assign(bytes.substr(starts[i].offset, end - starts[i].offset));
        c.named = starts[i].named;
        c.name.assign(starts[i].name);
        doc.chunks_.push_back(std::move(c));
        // Positions are added in file order, so with two sections of one name the front entry is
        // the first in the file, the one that lookups use.
        if (starts[i].named)
            doc.index_[lowered(starts[i].name)].push_back(doc.chunks_.size() - 1);
    }
    return doc;
}

std::string IniDocument::serialize() const
{
    std::size_t total = 0;
    for (const Chunk& c : chunks_) {
        if (c.alive)
            total += c.raw.size();
    }
    std::string out;
    out.reserve(total);
    for (const Chunk& c : chunks_) {
        if (c.alive)
            out += c.raw;
    }
    return out;
}

std::vector<std::string> IniDocument::sectionNames() const
{
    std::vector<std::string> names;
    for (const Chunk& c : chunks_) {
        // A name that occurs twice in the file is listed twice, though lookups reach only the
        // first.
        if (c.alive && c.named)
            names.push_back(c.name);
    }
    return names;
}

const IniDocument::Chunk* IniDocument::findSection(std::string_view name) const
{
    // Unnamed chunks are not in the index, so they cannot be reached by an empty name.
    if (name.empty())
        return nullptr;
    auto it = index_.find(lowered(name));
    if (it == index_.end() || it->second.empty())
        return nullptr;
    // The pointer lasts only until a section is added, since growing the vector may move the
    // chunks.
    return &chunks_[it->second.front()];
}

IniDocument::Chunk* IniDocument::findSection(std::string_view name)
{
    return const_cast<Chunk*>(static_cast<const IniDocument*>(this)->findSection(name));
}

bool IniDocument::hasSection(std::string_view name) const { return findSection(name) != nullptr; }

std::optional<std::string> IniDocument::sectionText(std::string_view section) const
{
    const Chunk* c = findSection(section);
    if (!c)
        return std::nullopt;
    // Raw text, header line and line breaks included.
    return c->raw;
}

std::string IniDocument::breakText() const { return lineBreakBytes(lineBreak_); }

std::optional<std::string> IniDocument::readString(std::string_view section, std::string_view key) const
{
    const Chunk* c = findSection(section);
    if (!c || key.empty())
        return std::nullopt;
    std::string_view raw = c->raw;
    // Starts behind the header line, so a header holding '=' is not read as a key. The first
    // matching line wins, and later sections of the same name are not searched.
    for (std::size_t pos = lineAt(raw, 0).end; pos < raw.size();) {
        LineSpan ln = lineAt(raw, pos);
        std::string_view text = raw.substr(ln.begin, ln.contentEnd - ln.begin);
        KeyLine kl = classify(text);
        if (kl.kind == LineKind::Key && equalsIgnoreCase(kl.key, key))
            return decodeValue(text.substr(kl.equals + 1));
        pos = ln.end;
    }
    return std::nullopt;
}

bool IniDocument::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    std::optional<std::string> value = readString(section, key);
    long long n = 0;
    // A missing key and a value that is no number both give the default: "yes" does, while "-1" is
    // true and "0x0" is false.
    if (!value || !parseProfileInt(*value, n))
        return defaultValue;
    return n != 0;
}

std::vector<IniDocument::SectionValues> IniDocument::readSections(const std::vector<std::string_view>& keys) const
{
    // The first chunk of each name, found once for all.
    std::vector<bool> first(chunks_.size(), false);
    // Marked by position so that the loop below can return the sections in file order, whatever
    // the order of the index.
    for (const auto& entry : index_) {
        if (!entry.second.empty())
            first[entry.second.front()] = true;
    }
    std::vector<SectionValues> out;
    out.reserve(index_.size());
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& c = chunks_[i];
        if (!first[i] || !c.alive || !c.named)
            continue;
        SectionValues s;
        s.name = c.name;
        s.values.resize(keys.size());
        // Counts the keys still wanted, so the scan stops once they are found. An empty key is
        // never matched; with one in the list each section is read to its end.
        std::size_t left = keys.size();
        std::string_view raw = c.raw;
        for (std::size_t pos = lineAt(raw, 0).end; pos < raw.size() && left > 0;) {
            LineSpan ln = lineAt(raw, pos);
            std::string_view text = raw.substr(ln.begin, ln.contentEnd - ln.begin);
            KeyLine kl = classify(text);
            if (kl.kind == LineKind::Key) {
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    if (!s.values[k] && !keys[k].empty() && equalsIgnoreCase(kl.key, keys[k])) {
                        s.values[k] = decodeValue(text.substr(kl.equals + 1));
                        --left;
                        break;  // the first of two equal keys wins
                    }
                }
            }
            pos = ln.end;
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool IniDocument::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    // Refused before anything is touched; a line break in a value would otherwise add lines of its
    // own to the file.
    if (!storableName(section) || !storableName(key) || holdsLineBreakOrNul(value))
        return false;
    const std::string encoded = encodeValue(value);
    const std::string brk = breakText();

    if (Chunk* c = findSection(section)) {
        std::string& raw = c->raw;
        LineSpan headerLine = lineAt(raw, 0);
        // Moves on past each key line, so a new key lands after the last one and before any blank
        // lines or comments that close the section.
        std::size_t insertAt = headerLine.end;  // after the header by default
        bool insertAfterUnbroken = headerLine.end == headerLine.contentEnd;
        for (std::size_t pos = insertAt; pos < raw.size();) {
            LineSpan ln = lineAt(raw, pos);
            std::string_view text = std::string_view(raw).substr(ln.begin, ln.contentEnd - ln.begin);
            KeyLine kl = classify(text);
            if (kl.kind == LineKind::Key && equalsIgnoreCase(kl.key, key)) {
                // Keep everything up to the '=' and the blanks after it.
                std::size_t keep = kl.equals + 1;
                // With an empty value the blanks after '=' go too: "a=  old" becomes "a=".
                // Otherwise they stay, so "a =  old" becomes "a =  new".
                if (!encoded.empty()) {
                    while (keep < text.size() && isBlank(text[keep]))
                        ++keep;
                }
                std::string line(text.substr(0, keep));
                line += encoded;
                if (!readsBackAs(line, key, value))
                    return false;
                // Only the text up to the break is replaced, so the line keeps its own kind of
                // break, or none.
                raw.replace(ln.begin, ln.contentEnd - ln.begin, line);
                return true;
            }
            if (kl.kind == LineKind::Key) {
                insertAt = ln.end;
                insertAfterUnbroken = ln.end == ln.contentEnd;
            }
            pos = ln.end;
        }
        std::string line(key);
        line += '=';
        line += encoded;
        if (!readsBackAs(line, key, value))
            return false;
        std::string insert;
        // The line before has no break, so one is needed first: adding y=2 to "[A]\nx=1" inserts
        // "\ny=2\n".
        if (insertAfterUnbroken)
            insert += brk;
        insert += line;
        insert += brk;
        raw.insert(insertAt, insert);
        return true;
    }

    std::string header = "[";
    header += section;
    header += ']';
    std::string_view readName;
    // The header is checked as a reader would see it, and the key line after it, before any chunk
    // is changed.
    if (!headerName(header, readName) || readName != section)
        return false;
    std::string line(key);
    line += '=';
    line += encoded;
    if (!readsBackAs(line, key, value))
        return false;

    // Finds the last live text and closes its final line; without that break the new header would
    // be glued to that line and not be seen as a header.
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it) {
        if (it->alive && !it->raw.empty()) {
            if (!endsWithBreak(it->raw))
                it->raw += brk;
            break;
        }
    }
    Chunk c;
    c.named = true;
    c.name.assign(section);
    c.raw = header + brk + line + brk;
    // May move the chunks in memory, so pointers from findSection() end here; the positions in the
    // index still hold.
    chunks_.push_back(std::move(c));
    index_[lowered(section)].push_back(chunks_.size() - 1);
    return true;
}

bool IniDocument::writeBool(std::string_view section, std::string_view key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

bool IniDocument::eraseSection(std::string_view section)
{
    if (section.empty())
        return false;
    auto it = index_.find(lowered(section));
    if (it == index_.end() || it->second.empty())
        return false;
    // Only the first section of that name goes. If the file has a second one, it moves to the
    // front of the entry and is what later reads and writes find.
    Chunk& c = chunks_[it->second.front()];
    // The chunk keeps its place in the vector; removing it would shift the positions of those
    // behind it and make the index wrong.
    c.alive = false;
    c.raw.clear();
    c.raw.shrink_to_fit();
    it->second.erase(it->second.begin());
    // Without positions left the name is dropped, and a later write makes a new section at the end
    // of the file.
    if (it->second.empty())
        index_.erase(it);
    return true;
}

}  // namespace qv
