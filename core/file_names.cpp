// File names the program makes, within the length a name may have.
#include "core/file_names.h"

namespace qv {

namespace {

// How many bytes the UTF-8 character starting with lead has; 1 for a byte that
// cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string_view utf8Prefix(std::string_view s, std::size_t n)
{
    if (s.size() <= n)
        return s;
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t len = sequenceLength(static_cast<unsigned char>(s[at]));
        // A sequence cut short or broken counts byte by byte.
        for (std::size_t k = 1; k < len; ++k) {
            if (at + k >= s.size() || !isContinuation(static_cast<unsigned char>(s[at + k]))) {
                len = 1;
                break;
            }
        }
        if (at + len > n)
            break;
        at += len;
    }
    return s.substr(0, at);
}

NameParts splitExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // An "extension" longer than this is part of the name (a dot inside a long title).
    constexpr std::size_t kLongestExtension = 32;
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension)
        return NameParts{std::string(name), std::string()};
    return NameParts{std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::optional<std::string> boundedName(std::string_view stem, std::string_view mark, std::string_view ext)
{
    const std::size_t fixed = mark.size() + ext.size();
    if (stem.size() + fixed <= kNameMaxBytes) {
        if (stem.empty() && fixed == 0)
            return std::nullopt;
        return std::string(stem) + std::string(mark) + std::string(ext);
    }
    if (fixed >= kNameMaxBytes)
        return std::nullopt;
    const std::string_view kept = utf8Prefix(stem, kNameMaxBytes - fixed);
    if (kept.empty())
        return std::nullopt;
    return std::string(kept) + std::string(mark) + std::string(ext);
}

}  // namespace qv
