// libFuzzer target for reading and writing text notes.
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/text_fuzz.cpp core/text_note.cpp -o text_fuzz
//   ./text_fuzz tests/fuzz/corpus/text
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text_note.h"

namespace {

// Counts the file's line breaks by kind, independently of the decoder.
struct BreakCounts {
  std::size_t lf = 0;
  std::size_t crlf = 0;
  std::size_t cr = 0;
};

BreakCounts countBreaks(std::string_view bytes) {
  BreakCounts counts;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++counts.lf;
    } else if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++counts.crlf;
        ++i;
      } else {
        ++counts.cr;
      }
    }
  }
  return counts;
}

// A second, slower UTF-8 check: decode each code point, then require the
// shortest form, no surrogate, nothing above U+10FFFF and no NUL.
bool referenceClean(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const std::uint32_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (shortest != length || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qv::DecodedText decoded = qv::decodeTextNote(bytes);

  check(decoded.clean == qv::isCleanUtf8(bytes));
  check(decoded.clean == referenceClean(bytes));
  check(decoded.text.find('\r') == std::string::npos);

  const BreakCounts counts = countBreaks(bytes);
  const std::size_t breaks = counts.lf + counts.crlf + counts.cr;
  std::size_t newlines = 0;
  for (const char c : decoded.text) newlines += c == '\n';
  check(newlines == breaks);
  check(decoded.text.size() == size - counts.crlf);

  // One style throughout: writing the text back in that style is exact. This
  // holds for unclean bytes too, since only line breaks are ever touched.
  const bool oneStyle = breaks == counts.lf || breaks == counts.crlf || breaks == counts.cr;
  if (oneStyle) {
    check(qv::encodeTextNote(decoded.text, decoded.style) == bytes);
  }

  const std::string asLf = qv::encodeTextNote(decoded.text, qv::LineBreak::LF);
  check(asLf.find('\r') == std::string::npos);
  check(asLf == decoded.text);

  // Whatever style is chosen, reading the written file gives the text back.
  for (const qv::LineBreak style : {qv::LineBreak::CRLF, qv::LineBreak::CR}) {
    const qv::DecodedText again = qv::decodeTextNote(qv::encodeTextNote(decoded.text, style));
    check(again.text == decoded.text);
    check(again.clean == decoded.clean);
  }
  return 0;
}
