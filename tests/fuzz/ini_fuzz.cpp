// Fuzz target for the note registry reader and writer.
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/ini_fuzz.cpp core/ini_document.cpp -o /tmp/ini_fuzz
//   mkdir -p /tmp/ini_corpus && /tmp/ini_fuzz /tmp/ini_corpus tests/fuzz/corpus/ini/
//
// Checks, for any input bytes:
//  - serialize() gives back exactly the parsed bytes;
//  - every listed section can be queried;
//  - a write that is accepted reads back after serialize -> parse, leaves the
//    other sections' values alone, and adds at most the one new section; a
//    write that is refused changes nothing;
//  - erasing a section removes only the first of that name.
#include "core/ini_document.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Aborts rather than returning a failure, since libFuzzer reports an abort as a crash and keeps
// the input; the message on stderr tells which rule broke.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

// Folds only ASCII letters, so "Note" equals "nOTE" while bytes above 0x7F must match exactly. The
// write and erase checks use it to decide which sections a change may touch.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The ranges are spelled out so that neither the locale nor a negative char affects the answer. An
// empty string is not a plain word.
bool plainWord(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The explicit length 3 keeps the NUL in the searched set; a view built from the bare literal
// would end before it.
bool lineSafe(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Optional fields keep a missing key distinct from a key with an empty value.
struct Values {
    std::optional<std::string> fileName, component, extra;
};

Values valuesOf(const qv::IniDocument& doc, const std::string& section, const std::string& extraKey)
{
    // An empty extraKey means there is no third key to compare, which is how checkErase calls
    // this.
    return {doc.readString(section, "FileName"), doc.readString(section, "Component"),
            extraKey.empty() ? std::nullopt : doc.readString(section, extraKey)};
}

bool operator==(const Values& a, const Values& b)
{
    return a.fileName == b.fileName && a.component == b.component && a.extra == b.extra;
}

void checkWrite(const std::string& input, const std::string& section, const std::string& key,
                const std::string& value)
{
    // Each check parses the input afresh, so no earlier write or erase shows up in its "before"
    // state.
    qv::IniDocument doc = qv::IniDocument::parse(input);
    const std::vector<std::string> names = doc.sectionNames();
    std::vector<Values> before;
    for (const std::string& n : names)
        before.push_back(valuesOf(doc, n, key));
    // Must be asked before the write, which may itself create the section.
    const bool existed = doc.hasSection(section);

    const bool stored = doc.writeString(section, key, value);
    const std::string out = doc.serialize();
    if (!stored) {
        check(out == input, "a refused write changed the document");
        // Plain names with a value on one line must never be refused.
        check(!(plainWord(key) && lineSafe(value) && ((existed && lineSafe(section)) || plainWord(section))),
              "a storable pair was refused");
        return;
    }
    // Reading back both here and after the reparse separates a fault in the stored value from one
    // in how it is written out.
    check(doc.readString(section, key) == value, "written value does not read back in memory");

    qv::IniDocument again = qv::IniDocument::parse(out);
    check(again.serialize() == out, "round trip after write");
    check(again.readString(section, key) == value, "written value does not read back after parse");
    // A new section is expected last in the list; a write to an existing one must leave names,
    // order and duplicates as they were.
    std::vector<std::string> expected = names;
    if (!existed)
        expected.push_back(section);
    check(again.sectionNames() == expected, "section list changed by a write");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Lookups go by name, so duplicates of the written section are skipped as well: with names
        // A, b, a and a write to "a", only b is compared.
        if (!sameName(names[i], section))
            check(valuesOf(again, names[i], key) == before[i], "another section changed by a write");
    }
}

void checkErase(const std::string& input, const std::string& section)
{
    qv::IniDocument doc = qv::IniDocument::parse(input);
    const std::vector<std::string> names = doc.sectionNames();
    std::vector<Values> before;
    for (const std::string& n : names)
        before.push_back(valuesOf(doc, n, std::string()));
    const bool existed = doc.hasSection(section);
    check(doc.eraseSection(section) == existed, "erase result");
    std::vector<std::string> expected;
    // Starts true when there is nothing to erase, so the loop then keeps every name. With A, B, a
    // and "a" erased, the first match A is dropped and B, a are expected.
    bool removed = !existed;
    for (const std::string& n : names) {
        if (!removed && sameName(n, section))
            removed = true;
        else
            expected.push_back(n);
    }
    qv::IniDocument again = qv::IniDocument::parse(doc.serialize());
    check(doc.sectionNames() == expected, "section list after erase (in memory)");
    check(again.sectionNames() == expected, "section list after erase");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!sameName(names[i], section))
            check(valuesOf(again, names[i], std::string()) == before[i], "another section changed by erase");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    qv::IniDocument doc = qv::IniDocument::parse(input);
    check(doc.serialize() == input, "parse -> serialize is not byte for byte");

    const std::vector<std::string> names = doc.sectionNames();
    for (const std::string& n : names) {
        check(!n.empty(), "empty section name listed");
        check(doc.hasSection(n), "listed section not found");
        std::optional<std::string> fileName = doc.readString(n, "FileName");
        (void)fileName;
        bool b = doc.readBool(n, "Component", false);
        // A true result under default false must come from the document, so default true has to
        // agree. A false result may just be the default and proves nothing.
        check(doc.readBool(n, "Component", true) == b || !b, "readBool default handling");
        long long ignored = 0;
        if (std::optional<std::string> c = doc.readString(n, "Component"))
            (void)qv::parseProfileInt(*c, ignored);
    }

    // Key and value derived from the input's tail; the section is a listed one
    // or a new one.
    const std::string tail = input.substr(input.size() > 24 ? input.size() - 24 : 0);
    // A full 24-byte tail gives an 8-byte key and a 16-byte value; a tail under 3 bytes gives an
    // empty key.
    const std::size_t cut = tail.size() / 3;
    const std::string key = tail.substr(0, cut);
    const std::string value = tail.substr(cut);
    const unsigned pick = size ? data[0] : 0;
    // The names.empty() test also guards the modulo. With four names, a first byte of 6 has low
    // bits 2 and picks names[2], while 8 has low bits 0 and picks "Fuzz".
    const std::string section = names.empty() || (pick & 3) == 0 ? std::string("Fuzz") : names[pick % names.size()];

    checkWrite(input, section, key, value);
    checkWrite(input, section, "FileName", value);
    checkWrite(input, section, "Component", tail);
    checkWrite(input, tail, "FileName", "x");
    if (!names.empty())
        checkErase(input, names[(pick >> 2) % names.size()]);
    // When section is "Fuzz" and the input has no such section, this covers erasing a missing
    // name.
    checkErase(input, section);
    return 0;
}
