#pragma once
// The new-note rules: names, file types, what kind of note a choice makes.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One entry of the open or save dialog's file-type list.
struct FileFilter {
  std::string description;
  std::string patterns;   // ';'-separated globs
  std::string extension;  // save list only: what is appended to a name without one; "" for none
};

// The open dialog's 12 entries (index 1 is the first): .txt, .text, .asm, .h,
// .hpp, .c, .cpp, .htm (8), .html (9), .log, .bat, and all files (12).
const std::vector<FileFilter>& openFilters();

// The save dialog's 10 entries: open entries 1..7, then .log (8), .bat (9)
// and all files (10, nothing appended).
const std::vector<FileFilter>& saveFilters();

// The text after the last '.' of the last path component ('/' separates),
// letter case kept. "" when that component has no dot, ends with its dot
// ("a.") or has its only dot in front: ".bashrc" and ".html" are names of
// hidden files, not extensions.
std::string fileExtension(std::string_view path);

// True when the extension is htm or html, letter case aside (INDEX.HTM counts).
bool isWebPageFile(std::string_view path);

// 1-based save filter index: ".txt" ".text" ".asm" ".h" ".hpp" ".c" ".cpp"
// ".log" ".bat" for 1..9; "" for 10 and anything else.
std::string SaveExtensionFor(int filterIndex);

// A file opened in the new-note dialog is a web page when its name says so or
// when it was picked through the .htm (8) or .html (9) open filter.
bool OpenedFileIsWeb(std::string_view path, int filterIndex);

// The registry's "Component" value for a new note: true ("1") text, false ("0") web.
bool ComponentValue(bool pendingIsText, bool openedAsText);

enum class NewNoteKind { NewTextFile, WebPage, ExistingTextFile };

// How the add-note command builds a note that the dialog has just recorded:
// pendingIsText → NewTextFile; otherwise the kind recorded in the registry
// decides, so the note shows now as it will after a restart:
// recordedAsText → ExistingTextFile, else WebPage.
NewNoteKind ClassifyNewNote(bool pendingIsText, bool recordedAsText);

// Blanks (space, tab and the ideographic space U+3000) removed at both ends.
std::string trimNoteName(std::string_view name);

}  // namespace qv
