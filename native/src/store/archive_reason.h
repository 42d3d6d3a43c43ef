// The reason given when a user or a staff member is archived.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tv {

// The reason trimmed of White_Space; or the message for an empty one or one longer than
// 200 characters. The caller carries the message in its own family's Invalid case.
std::expected<std::string, std::string> validate_archive_reason(std::string_view reason);

// The same with the message as the Invalid case of the family `Error`.
template <class Error>
std::expected<std::string, Error> validate_archive_reason_for(std::string_view reason) {
  auto trimmed = validate_archive_reason(reason);
  if (!trimmed) return std::unexpected(Error::invalid(std::move(trimmed.error())));
  return std::move(*trimmed);
}

}  // namespace tv
