// The failure reply of a command, {code, message}, its JSON form as handed to the page,
// a failure whose code and message are both constants, and the one way a failure is both
// answered and recorded in the developer log.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv {

class Application;

// A fixed upper-case code and the finished Japanese message that the page shows.
struct CommandError {
  std::string code;
  std::string message;

  bool operator==(const CommandError&) const = default;
};

// A failure whose code and message are both fixed, held as constants (error_messages.h).
struct FixedFailure {
  std::string_view code;
  std::string_view message;

  // The failure as the reply's error.
  CommandError error() const { return {std::string(code), std::string(message)}; }
};

// {"code": ..., "message": ...}, code first.
nlohmann::ordered_json serialize_command_error(const CommandError& error);

// The error payload handed to the page (JSON text): the object above; should writing it
// fail, a JSON string with the writer's error text.
std::string command_error_to_invoke_error(const CommandError& error);
std::string async_command_error_to_invoke_error(const CommandError& error);

// A code with its message, recorded in the developer log with `operation` first.
CommandError logged_error(const Application& app, std::string_view code, std::string_view message,
                          std::string_view operation);
CommandError logged_error(const Application& app, const FixedFailure& failure, std::string_view operation);

}  // namespace tv
