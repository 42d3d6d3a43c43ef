// The application's identity as it is written outside the program.
#pragma once

#include <string_view>

namespace tv {

// The application's reverse-domain identifier; the per-user data folder is named after it
// and every backup file carries it.
inline constexpr std::string_view kAppIdentifier = "com.torvanelis.quamo";

}  // namespace tv
