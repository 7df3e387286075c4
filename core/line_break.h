#pragma once
// The line-break styles of text files.

namespace qv {

// How a text file ends its lines.
enum class LineBreak { LF, CRLF, CR };

// The bytes that end a line in that style.
constexpr const char* lineBreakBytes(LineBreak style) {
    return style == LineBreak::CRLF ? "\r\n" : style == LineBreak::CR ? "\r" : "\n";
}

}  // namespace qv
