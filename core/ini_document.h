// The note registry file: an INI document that is read and edited without
// disturbing anything it does not touch.
//
// Reading rules:
//  - A line whose first non-blank character is '[' and which holds a ']' is a
//    section header. The name runs from that '[' to the LAST ']' of the line,
//    with blanks (space, tab) trimmed; text after the last ']' is ignored. A
//    '[' line without ']' is an ordinary line.
//  - Section and key names match without regard to ASCII letter case.
//  - The same section name twice is listed twice; reads and writes go to the
//    first. The empty name "[]" and the lines before the first header belong
//    to no section that can be read or written.
//  - A key line is "key=value" (split at the first '='); blanks around the key
//    and at both ends of the value are trimmed, then one pair of matching outer
//    quotes ("..." or '...') is removed. A line whose first non-blank
//    character is ';' is a comment; '#' is not special and "a=b ;c" has the
//    value "b ;c". A line without '=' is no key. The first of two equal keys
//    in a section wins.
//  - CR LF, a lone LF and a lone CR each end a line.
//
// Everything not written is kept byte for byte: parse(x).serialize() == x for
// any bytes x, including NUL bytes, a UTF-8 byte-order mark, mixed line
// breaks and a missing final line break.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/line_break.h"

namespace qv {

class IniDocument {
public:
    // Never fails; any bytes are accepted.
    static IniDocument parse(std::string_view bytes);

    std::string serialize() const;

    // The style of the first line break in the parsed bytes; LF when there is
    // none (a new file on Linux). Lines added by the write functions end in
    // this style.
    LineBreak lineBreak() const { return lineBreak_; }

    // Section names in file order, spelled as in the file; a name that appears
    // twice is listed twice. The empty name is not listed.
    std::vector<std::string> sectionNames() const;

    bool hasSection(std::string_view name) const;

    // The value of the first matching key in the first matching section, with
    // blanks and one pair of outer quotes removed. nullopt when the section or
    // the key is absent.
    std::optional<std::string> readString(std::string_view section, std::string_view key) const;

    // The value read as an integer (see parseProfileInt): 0 is false, any other
    // integer true. A missing key, an empty value or a value that is not an
    // integer gives defaultValue.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // Every section that reads reach (the first of each name), in file order, each with
    // the values readString gives for the keys asked for: one walk over the file, for
    // reading all notes at once. The names point into the document.
    struct SectionValues {
        std::string_view name;
        std::vector<std::optional<std::string>> values;  // one per key, in the keys' order
    };
    std::vector<SectionValues> readSections(const std::vector<std::string_view>& keys) const;

    // Writes key=value into the first section of that name.
    //  - An existing key keeps its line: its own spelling and whatever precedes
    //    the '=' stay, the blanks after '=' stay (unless the new value is
    //    empty), and the old value is replaced; the line break is kept.
    //  - A new key goes right after the last key line of the section (or after
    //    the header when the section has none), ahead of trailing comments and
    //    blank lines.
    //  - A new section is appended at the end of the file: a line break is
    //    first added to the last line if it lacks one, then "[section]" and the
    //    key line follow, each ended with lineBreak().
    // The value is stored so that readString gives it back unchanged: a value
    // with a blank at either end, or one that starts and ends with the same
    // quote character, is written wrapped in double quotes ("  x" is written as
    // key="  x"). An empty value is written as "key=".
    //
    // Returns false and changes nothing when the pair cannot be stored so that
    // it reads back: a section name, key or value holding CR, LF or NUL; an
    // empty section name or key, or one with a blank at either end; a key that
    // holds '=' or starts with ';' or would make the line read as a section
    // header. (A ']' inside a section name is fine: the name runs to the last
    // ']' of the header line.)
    bool writeString(std::string_view section, std::string_view key, std::string_view value);

    // Writes "1" or "0"; returns false as writeString does.
    bool writeBool(std::string_view section, std::string_view key, bool value);

    // Removes the first section of that name: its header and every line up to
    // the next header, comments and blank lines included. False when absent.
    bool eraseSection(std::string_view section);

    // The first section of that name as the file holds it: its header and every line up
    // to the next header, byte for byte. nullopt when absent.
    std::optional<std::string> sectionText(std::string_view section) const;

private:
    // The file is held as consecutive chunks whose bytes, concatenated, are the
    // file. A named chunk starts with its header line and runs to the next
    // header; an unnamed chunk holds the text before the first header and the
    // sections named "[]", which are never read or written.
    struct Chunk {
        std::string raw;
        std::string name;  // as spelled in the header, trimmed
        bool named = false;
        bool alive = true;
    };

    const Chunk* findSection(std::string_view name) const;
    Chunk* findSection(std::string_view name);
    std::string breakText() const;

    std::vector<Chunk> chunks_;
    // ASCII-lowercased name -> indices into chunks_ of the live sections of
    // that name, in file order.
    std::unordered_map<std::string, std::vector<std::size_t>> index_;
    LineBreak lineBreak_ = LineBreak::LF;
};

// Reads text as an integer the way the registry's boolean keys are read: an
// optional '+' or '-', then decimal digits, or hexadecimal digits after "0x",
// "0X" or "$". Nothing else may follow or precede (the caller has already
// trimmed blanks). Values beyond the range of long long saturate, so a huge
// number still reads as non-zero. Returns false when text is not an integer.
bool parseProfileInt(std::string_view text, long long& out);

}  // namespace qv
