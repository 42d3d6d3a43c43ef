// The application's version: the one text recorded in audit entries and backups, answered
// by get_app_info and shown in the window's title.
#pragma once

#include <string_view>

#include "base/joined_text.h"

namespace tv {

inline constexpr std::string_view kAppVersion = "1.0.0";

inline constexpr std::string_view kProductName = "トルバネル";
inline constexpr std::string_view kTitleSeparator = " ";
// The product name and window title: the name, one blank, the version.
inline constexpr std::string_view kWindowTitle = kJoinedText<kProductName, kTitleSeparator, kAppVersion>;

}  // namespace tv
