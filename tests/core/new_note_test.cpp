// Tests of the new-note rules.
#include "core/new_note.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The order is part of what is checked, since other rules take a position in this list: 8 and 9
// must stay the web pages and 12 the entry for all files.
TEST(NewNoteFilters, OpenListAsShownInTheDialog) {
  const struct {
    const char* description;
    // Lower case, capitalized and upper case forms, separated by ';'. A one-letter extension has
    // just two, as its capitalized and upper case forms are the same.
    const char* patterns;
  } expected[] = {
      {"純文字檔(*.txt)", "*.txt;*.Txt;*.TXT"},
      {"純文字檔(*.text)", "*.text;*.Text;*.TEXT"},
      {"Assembly(*.asm)", "*.asm;*.Asm;*.ASM"},
      {"C/C++ Header(*.h)", "*.h;*.H"},
      {"C/C++header(*.hpp)", "*.hpp;*.Hpp;*.HPP"},
      {"C Source(*.c)", "*.c;*.C"},
      {"C++ Source(*.cpp)", "*.cpp;*.Cpp;*.CPP"},
      {"網頁檔(*.htm)", "*.htm;*.Htm;*.HTM"},
      {"網頁檔(*.html)", "*.html;*.Html;*.HTML"},
      {"記錄檔(*.log)", "*.log;*.Log;*.LOG"},
      {"批次檔(*.bat)", "*.bat;*.Bat;*.BAT"},
      {"所有檔型類型(*.*\xEF\xBC\x8C不可開啟網頁檔)", "*.*"},  // full-width comma
  };
  const auto& filters = openFilters();
  // Stops the test on a different count, because the loop below indexes expected with the size of
  // filters.
  ASSERT_EQ(filters.size(), std::size(expected));
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(filters[i].description, expected[i].description) << "open filter " << i + 1;
    EXPECT_EQ(filters[i].patterns, expected[i].patterns) << "open filter " << i + 1;
  }
}

// The ten entries are the first seven of the open list, then .log and .bat, then the one for other
// files. The shared entries are compared with the open list itself, so a change to one list alone
// fails here.
TEST(NewNoteFilters, SaveListSharesTheTextEntriesAndAppendsTheirExtension) {
  const auto& open = openFilters();
  const auto& save = saveFilters();
  ASSERT_EQ(save.size(), 10u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(save[i].description, open[i].description) << "save filter " << i + 1;
    EXPECT_EQ(save[i].patterns, open[i].patterns) << "save filter " << i + 1;
  }
  // .log and .bat follow the text entries directly; the web pages are not offered.
  EXPECT_EQ(save[7].description, open[9].description);
  EXPECT_EQ(save[7].patterns, open[9].patterns);
  EXPECT_EQ(save[8].description, open[10].description);
  EXPECT_EQ(save[8].patterns, open[10].patterns);
  EXPECT_EQ(save[9].description, "其他檔案類型(*.*)");
  EXPECT_EQ(save[9].patterns, "*.*");
  EXPECT_EQ(save[9].extension, "");
  // The appended extension is what the entry's first pattern matches.
  for (std::size_t i = 0; i < 9; ++i) {
    // For ".txt" the text "*.txt" must equal the part of "*.txt;*.Txt;*.TXT" before the first ';'.
    // The tenth entry stays out of the loop: its extension is empty and its pattern is "*.*",
    // which would not match "*".
    const std::string& patterns = save[i].patterns;
    EXPECT_EQ("*" + save[i].extension, patterns.substr(0, patterns.find(';')))
        << "save filter " << i + 1;
  }
}

// Ties the filter list to isWebPageFile: each pattern is turned into a file name, and just entries
// 8 and 9 may give web pages. Entry 12 is left out because "*.*" names no extension.
TEST(NewNoteFilters, OnlyTheWebEntriesPickWebPages) {
  const auto& filters = openFilters();
  for (int index = 1; index <= 11; ++index) {
    const std::string& patterns = filters[static_cast<std::size_t>(index - 1)].patterns;
    std::size_t start = 0;
    // Walks the pieces between the semicolons. After the last piece end is the size of the text,
    // so start becomes size + 1 and the loop ends. The patterns must not be empty or end in ';',
    // or the substr below would start past the end.
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      // start + 1 skips the '*', so "*.Htm" gives "/tmp/note.Htm".
      const std::string file = "/tmp/note" + patterns.substr(start + 1, end - start - 1);
      EXPECT_EQ(isWebPageFile(file), index == 8 || index == 9) << file;
      start = end + 1;
    }
  }
}

// Index 1 is the first entry, so 1 gives ".txt" and 9 gives ".bat". Index 10 is the entry for
// other files, which appends nothing; 0 and whatever lies outside the list give the same empty
// text.
TEST(NewNoteSaveExtension, OneBasedIndexOfTheSaveList) {
  const char* const expected[] = {"",    ".txt", ".text", ".asm", ".h", ".hpp",
                                  ".c",  ".cpp", ".log",  ".bat", "",   ""};
  for (int index = 0; index < 12; ++index) {
    EXPECT_EQ(SaveExtensionFor(index), expected[index]) << index;
  }
  EXPECT_EQ(SaveExtensionFor(-1), "");
  EXPECT_EQ(SaveExtensionFor(1000), "");
}

// The extension is returned without its dot and in the case it was written. A dot in a directory
// name does not count, nor does one that begins the file name: ".bashrc" has no extension, but
// ".config.html" has "html" from its second dot.
TEST(NewNoteExtension, LastDotOfTheLastComponent) {
  const struct {
    const char* path;
    const char* ext;
  } cases[] = {
      {"a.txt", "txt"},
      {"A.HTM", "HTM"},
      {"x.v2.html", "html"},
      {"archive.tar.gz", "gz"},
      {"/home/john.doe/notes", ""},
      {"/home/john.doe/a.Html", "Html"},
      {"~/.dir/a.html", "html"},
      {"noext", ""},
      {"a.", ""},
      {".bashrc", ""},
      {"/home/a/.bashrc", ""},
      {".html", ""},
      {".config.html", "html"},
      {"dir.html/file", ""},
      {"dir.html/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileExtension(c.path), c.ext) << c.path;
}

// The whole extension must be htm or html, letter case aside, so a longer, shorter or prefixed one
// such as htmx, ht or xhtml is no match.
TEST(NewNoteWebPage, HtmOrHtmlInAnyCase) {
  const struct {
    const char* path;
    bool web;
  } cases[] = {
      {"a.html", true},
      {"A.HTM", true},
      {"INDEX.HTM", true},
      {"page.htm", true},
      {"Page.hTmL", true},
      {"x.v2.html", true},
      {"/home/john.doe/a.html", true},
      {"~/.dir/a.html", true},
      {"a.html.bak", false},
      {"a.htmx", false},
      {"a.ht", false},
      {"a.xhtml", false},
      {"noext", false},
      {"html", false},
      // A hidden file named ".html" has no extension, so it opens as text.
      {".html", false},
      {"/srv/.htm", false},
      {"dir.html/file", false},
      {"/home/john.doe/readme", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebPageFile(c.path), c.web) << c.path;
}

TEST(NewNoteOpenedFile, WebByNameOrByWebFilter) {
  const struct {
    const char* path;
    int filter;
    bool web;
  } cases[] = {
      {"/srv/index.php", 8, true},
      {"/srv/index.php", 9, true},
      {"/srv/index.php", 12, false},
      {"/srv/index.php", 1, false},
      {"/srv/page.html", 12, true},
      {"/srv/page.HTM", 1, true},
      {"/home/a/todo.txt", 1, false},
      {"/home/a/todo.txt", 8, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenedFileIsWeb(c.path, c.filter), c.web) << c.path << " filter " << c.filter;
  }
}

// The first argument decides alone when it is true; the second then makes no difference. Otherwise
// the second separates an existing text file from a web page.
TEST(NewNoteKind, ClassifyFollowsWhatWasRecorded) {
  EXPECT_EQ(ClassifyNewNote(true, true), NewNoteKind::NewTextFile);
  EXPECT_EQ(ClassifyNewNote(true, false), NewNoteKind::NewTextFile);
  EXPECT_EQ(ClassifyNewNote(false, true), NewNoteKind::ExistingTextFile);
  EXPECT_EQ(ClassifyNewNote(false, false), NewNoteKind::WebPage);
}

TEST(NewNoteKind, DialogChoiceShowsAsItWillAfterRestart) {
  // From the dialog's choice to the recorded Component value to the note built now.
  const struct {
    bool pendingIsText;
    const char* path;
    int filter;
    bool component;
    NewNoteKind kind;
  } cases[] = {
      {true, "/home/a/new.htm", 0, true, NewNoteKind::NewTextFile},
      {false, "/home/a/todo.txt", 1, true, NewNoteKind::ExistingTextFile},
      {false, "/home/a/page.html", 12, false, NewNoteKind::WebPage},
      // Picked through the .html filter: recorded as a web page although the
      // name alone would suggest a text file.
      {false, "/srv/index.php", 9, false, NewNoteKind::WebPage},
      {false, "/srv/index.php", 12, true, NewNoteKind::ExistingTextFile},
  };
  for (const auto& c : cases) {
    // ComponentValue takes whether the file is text, hence the negation. For index.php with filter
    // 9, OpenedFileIsWeb is true, the value becomes false and ClassifyNewNote gives WebPage. For
    // new.htm the pending text file wins, so its web extension has no effect.
    const bool component = ComponentValue(c.pendingIsText, !OpenedFileIsWeb(c.path, c.filter));
    EXPECT_EQ(component, c.component) << c.path;
    EXPECT_EQ(ClassifyNewNote(c.pendingIsText, component), c.kind) << c.path;
  }
}

// Spaces, tabs and ideographic spaces are removed in whatever order they are mixed. The
// ideographic space is the three bytes E3 80 80 and must be matched as a whole: dropping single
// bytes would damage U+4000, which is E4 80 80. A name made of blanks alone becomes empty.
TEST(NewNoteName, TrimsBlanksAndIdeographicSpaceAtBothEnds) {
  const struct {
    std::string name;
    std::string trimmed;
  } cases[] = {
      {"工作", "工作"},
      {"  工作  ", "工作"},
      {"\t工作\t", "工作"},
      {"\xE3\x80\x80工作\xE3\x80\x80", "工作"},
      {" \xE3\x80\x80\t 購物 清單 \t\xE3\x80\x80 ", "購物 清單"},
      {"購物\xE3\x80\x80清單", "購物\xE3\x80\x80清單"},  // inside stays
      {"", ""},
      {" \t ", ""},
      {"\xE3\x80\x80", ""},
      {"\xE3\x80\x80\xE3\x80\x80", ""},
      {"a\xE4\x80\x80", "a\xE4\x80\x80"},  // U+4000 also ends in 80 80
      {"\xE3\x80", "\xE3\x80"},            // an incomplete sequence is no blank
      {"a\xE3\x80", "a\xE3\x80"},
      {"a\n", "a\n"},                      // line breaks are not blanks
  };
  for (const auto& c : cases) {
    // PrintToString shows tabs and line breaks as escapes, so a failing row can be told from its
    // neighbours.
    EXPECT_EQ(trimNoteName(c.name), c.trimmed) << testing::PrintToString(c.name);
  }
}

}  // namespace
}  // namespace qv
