// One walk over the notes list's bytes, by the reading rules of ini_document.h.
#include "core/note_table.h"

#include "core/ini_document.h"
#include "core/ini_text.h"

#include <cstring>

namespace qv {

namespace {

using ini::equalsIgnoreCase;
using ini::isBlank;
using ini::lowerAscii;
using ini::trimmed;

std::string_view decoded(std::string_view raw) { return ini::valueOf(raw); }

std::uint64_t hashIgnoringCase(std::string_view s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(lowerAscii(c));
        h *= 1099511628211ull;
    }
    // Mixed, so that names alike but for their last digits spread over the table.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

NoteTable NoteTable::parse(std::string_view bytes)
{
    NoteTable t;
    // The names seen, in an open table of their own (most lists have no name twice): each
    // slot holds a name's hash and its row, so that a probe reads one place. Sized once
    // from the count of '[' (no more sections than that), as are the rows; the buffer is
    // given room for every byte, of which the pages never written cost nothing.
    std::size_t brackets = 0;
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '[', std::size_t(bytes.data() + bytes.size() - p))));
         ++p)
        ++brackets;
    std::size_t slotCount = std::size_t(1) << 6;
    while (slotCount < brackets * 2 + 2)
        slotCount *= 2;
    std::vector<std::uint64_t> slots(slotCount, 0);  // hash << 32 | (row + 1); 0: free
    const std::size_t mask = slotCount - 1;
    t.rows_.reserve(brackets);
    t.bytes_.reserve(bytes.size());
    // A new section's row is added at once and its name looked up in the table only when
    // the next header comes (its slot fetched from memory meanwhile); one whose name was
    // seen before is then taken back, with the bytes it kept.
    bool pending = false;
    std::uint64_t pendingHash = 0;
    auto settle = [&] {
        if (!pending)
            return;
        pending = false;
        const std::size_t row = t.rows_.size() - 1;
        const std::string_view name = t.name(row);
        const std::uint32_t h = std::uint32_t(pendingHash >> 32);
        std::size_t at = std::size_t(pendingHash) & mask;
        for (; slots[at]; at = (at + 1) & mask) {
            const std::uint64_t slot = slots[at];
            if (std::uint32_t(slot >> 32) == h && equalsIgnoreCase(t.name(std::uint32_t(slot) - 1), name)) {
                t.bytes_.resize(t.rows_.back().name);  // reads never reach it
                t.rows_.pop_back();
                return;
            }
        }
        slots[at] = (std::uint64_t(h) << 32) | std::uint64_t(row + 1);
    };
    auto keep = [&](std::string_view s, std::uint32_t& at, std::uint32_t& len) {
        at = std::uint32_t(t.bytes_.size());
        len = std::uint32_t(s.size());
        t.bytes_.append(s.data(), s.size());
    };

    // Most lists have no CR at all: then a line ends only at its LF.
    const bool anyCr = std::memchr(bytes.data(), '\r', bytes.size()) != nullptr;
    Row* row = nullptr;  // the section being read, when reads reach it
    bool haveFile = false;
    bool haveComponent = false;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t pos = 0; pos < size;) {
        // The line: up to the next LF, or a CR before it.
        const char* begin = data + pos;
        const std::size_t left = size - pos;
        const void* lf = std::memchr(begin, '\n', left);
        std::size_t upTo = lf ? std::size_t(static_cast<const char*>(lf) - begin) : left;
        const void* cr = anyCr ? std::memchr(begin, '\r', upTo) : nullptr;
        const std::size_t len = cr ? std::size_t(static_cast<const char*>(cr) - begin) : upTo;
        std::size_t next = pos + len;
        if (next < size) {
            ++next;
            if (data[next - 1] == '\r' && next < size && data[next] == '\n')
                ++next;
        }
        std::string_view text(begin, len);
        if (pos == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            text.remove_prefix(kUtf8Bom.size());
        pos = next;

        std::size_t i = 0;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i < text.size() && text[i] == '[') {
            const std::size_t close = text.rfind(']');
            if (close != std::string_view::npos && close > i) {
                // A header: a new section, read only when it is the first of its name.
                const std::string_view name = trimmed(text.substr(i + 1, close - i - 1));
                settle();
                row = nullptr;
                if (!name.empty()) {
                    t.rows_.emplace_back();
                    row = &t.rows_.back();
                    keep(name, row->name, row->nameLen);
                    haveFile = haveComponent = false;
                    pending = true;
                    pendingHash = hashIgnoringCase(name);
                    __builtin_prefetch(&slots[std::size_t(pendingHash) & mask]);
                }
                continue;
            }
        }
        if (!row || (haveFile && haveComponent))
            continue;
        if (i < text.size() && text[i] == ';')
            continue;  // a comment
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(text.substr(0, eq));
        if (!haveFile && equalsIgnoreCase(key, "FileName")) {
            haveFile = true;
            row->hasFile = true;
            keep(decoded(text.substr(eq + 1)), row->file, row->fileLen);
        } else if (!haveComponent && equalsIgnoreCase(key, "Component")) {
            haveComponent = true;
            long long value = 0;
            row->component = !parseProfileInt(decoded(text.substr(eq + 1)), value) || value != 0;
        }
    }
    settle();
    return t;
}

}  // namespace qv
