#pragma once
// The notes list's reading rules for single lines, shared by the document that edits it
// (ini_document) and the table read at the start (note_table), so that both read alike.
#include <cstddef>
#include <string_view>

namespace qv::ini {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Names and keys match without regard to ASCII letter case.
inline bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// Blanks (space, tab) trimmed at both ends.
inline std::string_view trimmed(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// A value as it reads: trimmed, then one pair of matching outer quotes removed.
inline std::string_view valueOf(std::string_view raw)
{
    std::string_view v = trimmed(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace qv::ini
