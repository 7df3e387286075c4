// The new-note rules: names, file types, what kind of note a choice makes.
#include "core/new_note.h"

namespace qv {

// Supplies the open and save dialogs' file-type lists and works out a new note's trimmed name, its
// extension and its kind. Each list is built on the first call and then handed out by reference.
// Entry order matters: SaveExtensionFor looks up saveFilters by position, and OpenedFileIsWeb
// relies on fixed positions in openFilters. The other functions depend only on their arguments.
const std::vector<FileFilter>& openFilters() {
  static const std::vector<FileFilter> filters = {
      {"純文字檔(*.txt)", "*.txt;*.Txt;*.TXT", ""},
      {"純文字檔(*.text)", "*.text;*.Text;*.TEXT", ""},
      {"Assembly(*.asm)", "*.asm;*.Asm;*.ASM", ""},
      {"C/C++ Header(*.h)", "*.h;*.H", ""},
      {"C/C++header(*.hpp)", "*.hpp;*.Hpp;*.HPP", ""},
      {"C Source(*.c)", "*.c;*.C", ""},
      {"C++ Source(*.cpp)", "*.cpp;*.Cpp;*.CPP", ""},
      {"網頁檔(*.htm)", "*.htm;*.Htm;*.HTM", ""},
      {"網頁檔(*.html)", "*.html;*.Html;*.HTML", ""},
      {"記錄檔(*.log)", "*.log;*.Log;*.LOG", ""},
      {"批次檔(*.bat)", "*.bat;*.Bat;*.BAT", ""},
      {"所有檔型類型(*.*，不可開啟網頁檔)", "*.*", ""},
  };
  return filters;
}

// With no web page entries here, the two lists part at index 8: .log here, .htm in openFilters. An
// index from one dialog must not be used with the other list.
const std::vector<FileFilter>& saveFilters() {
  static const std::vector<FileFilter> filters = {
      {"純文字檔(*.txt)", "*.txt;*.Txt;*.TXT", ".txt"},
      {"純文字檔(*.text)", "*.text;*.Text;*.TEXT", ".text"},
      {"Assembly(*.asm)", "*.asm;*.Asm;*.ASM", ".asm"},
      {"C/C++ Header(*.h)", "*.h;*.H", ".h"},
      {"C/C++header(*.hpp)", "*.hpp;*.Hpp;*.HPP", ".hpp"},
      {"C Source(*.c)", "*.c;*.C", ".c"},
      {"C++ Source(*.cpp)", "*.cpp;*.Cpp;*.CPP", ".cpp"},
      {"記錄檔(*.log)", "*.log;*.Log;*.LOG", ".log"},
      {"批次檔(*.bat)", "*.bat;*.Bat;*.BAT", ".bat"},
      {"其他檔案類型(*.*)", "*.*", ""},
  };
  return filters;
}

std::string fileExtension(std::string_view path) {
  // Cutting at the last slash first keeps a directory's dot out: "notes.d/readme" has no
  // extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string();
  // For "a." the start equals the length, which substr accepts, giving an empty string.
  return std::string(name.substr(dot + 1));
}

namespace {

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

}  // namespace

bool isWebPageFile(std::string_view path) {
  const std::string ext = fileExtension(path);
  return equalsAsciiNoCase(ext, "htm") || equalsAsciiNoCase(ext, "html");
}

std::string SaveExtensionFor(int filterIndex) {
  const auto& filters = saveFilters();
  // Checked while still signed, since 0 or a negative index would wrap to a huge subscript after
  // the cast.
  if (filterIndex < 1 || filterIndex > static_cast<int>(filters.size())) return std::string();
  return filters[static_cast<std::size_t>(filterIndex - 1)].extension;
}

bool OpenedFileIsWeb(std::string_view path, int filterIndex) {
  // These numbers follow the order of openFilters, so inserting an entry ahead of them means
  // changing them too.
  return isWebPageFile(path) || filterIndex == 8 || filterIndex == 9;
}

bool ComponentValue(bool pendingIsText, bool openedAsText) { return pendingIsText || openedAsText; }

NewNoteKind ClassifyNewNote(bool pendingIsText, bool recordedAsText) {
  if (pendingIsText) return NewNoteKind::NewTextFile;
  return recordedAsText ? NewNoteKind::ExistingTextFile : NewNoteKind::WebPage;
}

std::string trimNoteName(std::string_view name) {
  // Each pass removes one blank, so tabs, spaces and U+3000 may be mixed in any order.
  for (;;) {
    if (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
      name.remove_prefix(1);
    } else if (name.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
      name.remove_prefix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  // The size test guards the subtraction, which would wrap for names under three bytes; the front
  // loop needs none because substr clamps its count.
  for (;;) {
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
      name.remove_suffix(1);
    } else if (name.size() >= kIdeographicSpace.size() &&
               name.substr(name.size() - kIdeographicSpace.size()) == kIdeographicSpace) {
      name.remove_suffix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return std::string(name);
}

}  // namespace qv
