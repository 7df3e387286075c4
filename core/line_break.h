#pragma once

namespace qv {

// How a text file ends its lines.
enum class LineBreak { LF, CRLF, CR };

}  // namespace qv
