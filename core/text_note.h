#pragma once
// Text notes' bytes: decoding, line breaks, what is written back.

#include <string>
#include <string_view>

#include "core/line_break.h"

namespace qv {

// A text note's file as the memo sees it.
struct DecodedText {
  std::string text;  // UTF-8, every CR LF, lone CR and lone LF turned into '\n'
  LineBreak style;   // style of the first line break in the file; LF when the file has none
  bool clean;        // valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF) and no NUL byte
};

// Reads a file's bytes. CR LF counts as one line break; a CR that is not
// followed by LF is a line break of its own, so CR CR LF is two breaks (CR,
// then CR LF). Every other byte, a UTF-8 byte-order mark included, is kept as
// it stands. A file that is not clean still decodes (nothing is replaced), but
// it must not be written back from its memo: the original bytes would be lost.
DecodedText decodeTextNote(std::string_view bytes);

// Writes the memo's text back: every line break in `text` ('\n', and also a
// stray CR LF or lone CR, should one be there) is written in `style`. Whether
// the text ends with a line break is kept as it stands. For a clean file whose
// line breaks all share one style, encodeTextNote(d.text, d.style) gives back
// the file's bytes exactly.
std::string encodeTextNote(std::string_view text, LineBreak style);

// True when `bytes` is valid UTF-8 (shortest forms only, no surrogates,
// nothing above U+10FFFF) and holds no NUL byte: the same test as
// DecodedText::clean.
bool isCleanUtf8(std::string_view bytes);

}  // namespace qv
