// The text of a CSV file: how one cell is written, and the separator after it.
#pragma once

#include <string_view>

#include "base/byte_buffer.h"

namespace tv {

// Appends one cell and then `separator` (a comma, or CR LF after the last cell of a
// line); false, with nothing appended, when the buffer cannot grow. A cell holding a
// comma, a double quote, CR or LF goes in double quotes with every quote doubled; any
// other text goes unchanged. Nothing is trimmed and line breaks stay exactly as they are.
bool append_csv_field(ByteBuffer& out, std::string_view cell, std::string_view separator);

}  // namespace tv
