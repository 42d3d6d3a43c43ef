// The reason given when a user or a staff member is archived.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tv {

// The reason trimmed of White_Space; or the message for an empty one or one longer than
// 200 characters. The caller carries the message in its own family's Invalid case.
std::expected<std::string, std::string> validate_archive_reason(std::string_view reason);

}  // namespace tv
