// Text notes' bytes: decoding, line breaks, what is written back.
#include "core/text_note.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv {

namespace {

constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool isCleanUtf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes at a time while they are ASCII and none is NUL.
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    while (n - i >= 8) {
      std::uint64_t v;
      std::memcpy(&v, bytes.data() + i, 8);
      if ((v & kHigh) || ((v - kOnes) & ~v & kHigh)) break;
      i += 8;
    }
    if (i == n) break;
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x00) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Bounds of the second byte; the later ones are always 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong below U+0800
      if (c == 0xED) high = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong below U+10000
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;  // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    if (n - i < length) return false;
    const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!isContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
    }
    i += length;
  }
  return true;
}

DecodedText decodeTextNote(std::string_view bytes) {
  DecodedText result{std::string(), LineBreak::LF, isCleanUtf8(bytes)};
  result.text.reserve(bytes.size());
  bool sawBreak = false;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      result.text.push_back(c);
      continue;
    }
    LineBreak style = LineBreak::LF;
    if (c == '\r') {
      if (i + 1 < n && bytes[i + 1] == '\n') {
        style = LineBreak::CRLF;
        ++i;
      } else {
        style = LineBreak::CR;
      }
    }
    if (!sawBreak) {
      result.style = style;
      sawBreak = true;
    }
    result.text.push_back('\n');
  }
  return result;
}

std::string encodeTextNote(std::string_view text, LineBreak style) {
  const std::string_view lineBreak = lineBreakBytes(style);
  std::string out;
  out.reserve(text.size() + (style == LineBreak::CRLF ? text.size() / 16 : 0));
  const std::size_t n = text.size();
  if (text.find('\r') == std::string_view::npos) {
    // The usual text, line breaks as LF only: the runs between them are copied whole.
    std::size_t i = 0;
    for (std::size_t brk = text.find('\n'); brk != std::string_view::npos; brk = text.find('\n', i)) {
      out.append(text.substr(i, brk - i));
      out.append(lineBreak);
      i = brk + 1;
    }
    out.append(text.substr(i));
    return out;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      out.append(lineBreak);
    } else if (c == '\r') {
      if (i + 1 < n && text[i + 1] == '\n') ++i;
      out.append(lineBreak);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qv
