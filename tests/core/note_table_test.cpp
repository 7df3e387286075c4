// The compact table of the notes list reads what IniDocument reads, on any bytes.
#include "core/ini_document.h"
#include "core/note_table.h"
#include "support/Lcg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace std::string_literals;
using qv::IniDocument;
using qv::NoteTable;

namespace {

// Pieces that matter to the reader: brackets, '=', ';', quotes, blanks, every line break,
// NUL, a byte-order mark, high bytes, names that differ only by case, both keys.
std::string mixedText(Lcg& rng, std::size_t pieces)
{
    // The s suffix on "\0" keeps the NUL as one byte; as a plain literal it would become an empty
    // string. Pieces are joined without separators, so headers and keys also form across them, as
    // "[" + "a" + "]" does.
    static const std::vector<std::string> parts = {
        "[", "]", "=", ";", "\"", "'", " ", "\t", "\r", "\n", "\r\n", "\0"s, "\xEF\xBB\xBF", "\xFF", "a", "B",
        "FileName", "filename", "Component", "COMPONENT", "[Note]", "[note]", "[ NOTE ]", "[筆記]", "[ ]", "[]",
        "x=1", "\n[S]\n", "0x1", "0", "$", "-", " = ", "'f'", "\"g\"", "=0\n", "=1\n", "\nFileName=", "\nComponent=",
    };
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i)
        out += parts[rng.below(parts.size())];
    return out;
}

// What the table says of row i, as IniDocument would give it.
struct Read {
    std::string name;
    // Empty when the section has no FileName key, which differs from a key with an empty value.
    std::optional<std::string> file;
    bool component;
    bool operator==(const Read& o) const { return name == o.name && file == o.file && component == o.component; }
};

std::vector<Read> fromTable(const std::string& text)
{
    // The table ends with this function, so names and files are copied into strings of their own.
    // hasFile is asked first, so file is read just for rows that have one.
    const NoteTable t = NoteTable::parse(text);
    std::vector<Read> out;
    for (std::size_t i = 0; i < t.size(); ++i)
        out.push_back({std::string(t.name(i)), t.hasFile(i) ? std::optional<std::string>(std::string(t.file(i))) : std::nullopt,
                       t.component(i)});
    return out;
}

std::vector<Read> fromDocument(const std::string& text)
{
    const IniDocument doc = IniDocument::parse(text);
    std::vector<Read> out;
    // The sections give the names and their order; the values are then looked up by name, the way
    // a reader of the document gets them.
    for (const IniDocument::SectionValues& s : doc.readSections({"FileName"})) {
        const std::string name(s.name);
        // true is the value for a missing or unusable Component, so NoteTable must fall back on
        // the same one.
        out.push_back({name, doc.readString(name, "FileName"), doc.readBool(name, "Component", true)});
    }
    return out;
}

}  // namespace

TEST(NoteTable, ReadsWhatTheDocumentReadsOnAnyBytes)
{
    // A fixed seed makes the same texts on each run, so a failure can be repeated.
    Lcg rng{3300};
    // Chosen texts for the hard rules: names and keys repeated in other case, a byte-order mark
    // with mixed line breaks, sections without a name, quoted values, a hexadecimal or empty
    // Component, and ends without a line break.
    std::vector<std::string> texts = {
        "",
        "[A]\nFileName=a\nComponent=0\n[a]\nFileName=second\n[B]\ncomponent = 1\nfilename = \"  b \"\nFileName=later\n",
        "\xEF\xBB\xBF[A]\r\nFileName=x\r[B]\n;FileName=no\nFileName='y'\n[]\nFileName=none\n[C]",
        "before=1\n[]\nFileName=none\n[ X ] tail\nFileName = ' q '\nComponent=0x0\n[x]\nFileName=dup\n",
        "[N]\nComponent=\nFileName=\n[M]\nComponent=abc\nFileName=m\n[L]\nComponent=-0\nFileName=l",
        "[a]b]\nFileName=x=y\n  [c\nFileName=z\n",
    };
    for (int i = 0; i < 2000; ++i)
        texts.push_back(mixedText(rng, 5 + rng.below(80)));
    // Raw bytes reach sequences the pieces cannot form, such as broken UTF-8. The length is drawn
    // once, in the loop's start, and may be 0.
    for (int i = 0; i < 50; ++i) {
        std::string bytes;
        for (std::size_t n = rng.below(400); n > 0; --n)
            bytes += static_cast<char>(rng.next() & 0xFF);
        texts.push_back(bytes);
    }
    for (const std::string& text : texts) {
        const std::vector<Read> table = fromTable(text);
        const std::vector<Read> doc = fromDocument(text);
        // A difference in count must stop here, since the loop below indexes both vectors up to
        // doc.size().
        ASSERT_EQ(table.size(), doc.size()) << testing::PrintToString(text);
        for (std::size_t s = 0; s < doc.size(); ++s) {
            EXPECT_EQ(table[s].name, doc[s].name) << testing::PrintToString(text);
            EXPECT_EQ(table[s].file, doc[s].file) << testing::PrintToString(text);
            EXPECT_EQ(table[s].component, doc[s].component) << testing::PrintToString(text);
        }
    }
}

TEST(NoteTable, ALongListKeepsEveryFirstNameInOrder)
{
    // Enough names for the table of names seen to grow several times; every name twice,
    // the second in other letter case, which reads never reach.
    std::string text;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        text += "[Note " + std::to_string(i) + "]\nComponent=" + (i % 3 ? "1" : "0") + "\nFileName=/n/" +
                std::to_string(i) + ".txt\n";
    // Repeats each seventh name in capitals. These later sections must add no row and must not
    // replace the file of the first.
    for (int i = 0; i < n; i += 7)
        text += "[NOTE " + std::to_string(i) + "]\nFileName=/other\n";
    const NoteTable t = NoteTable::parse(text);
    // 20000 rows remain, as the repeated names are the same to the table.
    ASSERT_EQ(t.size(), std::size_t(n));
    // Takes 21 samples. Row 6979 is 7 * 997, so its name is also repeated, and it must still give
    // /n/6979.txt. The step is no multiple of 3, so both values of Component occur.
    for (int i = 0; i < n; i += 997) {
        EXPECT_EQ(t.name(std::size_t(i)), "Note " + std::to_string(i));
        EXPECT_EQ(t.file(std::size_t(i)), "/n/" + std::to_string(i) + ".txt");
        EXPECT_EQ(t.component(std::size_t(i)), i % 3 != 0);
    }
    // Compares every row with the document, not just the samples.
    EXPECT_EQ(fromTable(text), fromDocument(text));
}
