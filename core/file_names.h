#pragma once
// Every file name the program makes (a copy kept beside a note, the ordinary file of a
// conflict copy, a temporary) is made here, within the length a file name may have.
// A synced folder brings names of any length: a name that fitted on one machine can be
// too long once another mark is added to it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The longest name one folder entry may have, in bytes (not characters: a CJK
// character is three bytes in UTF-8).
constexpr std::size_t kNameMaxBytes = 255;

// The longest start of s of at most n bytes that does not cut a UTF-8 character (a
// byte that is not UTF-8 counts as a character of its own).
std::string_view utf8Prefix(std::string_view s, std::size_t n);

// A file name split at its extension: from the last dot that is not the name's first
// character ("a.b.log" -> "a.b" + ".log", ".hidden" -> ".hidden" + "").
struct NameParts {
    std::string stem;
    std::string ext;
};
NameParts splitExtension(std::string_view name);

// stem + mark + ext, at most kNameMaxBytes bytes: the stem is shortened on a character
// boundary when the whole is too long; the mark and the extension are kept whole.
// nullopt when no name can be made (the mark and extension leave no room for a stem
// of at least one character, or the stem is empty and shortening was needed).
std::optional<std::string> boundedName(std::string_view stem, std::string_view mark, std::string_view ext);

}  // namespace qv
