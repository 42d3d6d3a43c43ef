// The steps shared by every command function (see command_call.h).
#include "commands/command_call.h"

namespace tv {

// Invalid UTF-8 in the text becomes U+FFFD instead of making dump throw, so a refusal quoting bad
// input can still be answered; valid non-ASCII text stays unescaped.
CommandOutcome fail_text(const std::string& text) {
  return {false, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

CommandOutcome fail(const CommandError& error) { return {false, command_error_to_invoke_error(error)}; }


std::expected<std::string, CommandOutcome> CommandCall::text(std::string_view key) const {
  auto value = read_text_arg(name_, key, args_);
  if (!value) return std::unexpected(fail_text(value.error()));
  return std::move(*value);
}

std::expected<std::int64_t, CommandOutcome> CommandCall::integer(std::string_view key) const {
  auto value = read_integer_arg(name_, key, args_);
  if (!value) return std::unexpected(fail_text(value.error()));
  return *value;
}

std::expected<std::optional<std::int64_t>, CommandOutcome> CommandCall::optional_integer(std::string_view key) const {
  auto value = read_optional_integer_arg(name_, key, args_);
  // This tests the outer expected, not the optional inside it: an absent or null argument passes
  // as a success holding nullopt, and only an unreadable one ends the call.
  if (!value) return std::unexpected(fail_text(value.error()));
  return *value;
}

}  // namespace tv
