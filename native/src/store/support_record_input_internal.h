// The step of the duplicate key that its tests reach directly: the white space of one
// text collapsed. Not for other callers: they compare records by build_duplicate_key
// (support_record_input.h).
#pragma once

#include <string>
#include <string_view>

namespace tv {

// The text split at every run of White_Space, empty pieces dropped, joined by one space.
// Letters, case and widths stay; white space only gives "".
std::string collapse_whitespace(std::string_view text);

}  // namespace tv
