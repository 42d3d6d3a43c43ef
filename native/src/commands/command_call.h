// What one command function is handed: the application, its name and its parsed
// arguments, with the small steps every command shares (reading an argument, answering a
// reply, a refusal or an error). The dispatcher reads a body's arguments through these
// readers before its gate (command_binding.h); bodies are short functions over the rest.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/version.h"
#include "commands/application.h"
#include "commands/arguments.h"
#include "commands/command_error.h"
#include "commands/error_mappings.h"
#include "commands/error_messages.h"
#include "commands/dispatch.h"
#include "commands/reply_json.h"
#include "store/try.h"

namespace tv {

// A failure answered with a bare text (a refused argument, an unknown name, the failure
// of get_app_info) as a JSON string.
CommandOutcome fail_text(const std::string& text);

// A failed command: the {code, message} object.
CommandOutcome fail(const CommandError& error);

// A successful reply: a record, a list, a count or null, as compact JSON.
template <class T>
CommandOutcome reply(const T& value) {
  return {true, reply_text(value)};
}

class CommandCall {
 public:
  CommandCall(Application& app, std::string_view name, const nlohmann::json& args)
      : app_(app), name_(name), args_(args) {}

  Application& app() const { return app_; }
  AuthState& auth() const { return app_.auth(); }
  std::string_view name() const { return name_; }

  // Each reads one named argument; the error is the finished refusal of the call.
  std::expected<std::string, CommandOutcome> text(std::string_view key) const;
  std::expected<std::int64_t, CommandOutcome> integer(std::string_view key) const;
  std::expected<std::optional<std::int64_t>, CommandOutcome> optional_integer(std::string_view key) const;

  // Reads a record argument by its type (one of the seven argument records).
  template <class Record>
  std::expected<Record, CommandOutcome> record(std::string_view key) const {
    auto value = read_record_arg<Record>(name_, key, args_);
    if (!value) return std::unexpected(fail_text(value.error()));
    return std::move(*value);
  }

 private:
  Application& app_;
  std::string_view name_;
  const nlohmann::json& args_;
};

// Answers an operation's result: its value as the reply (null for none), or its error
// through the family's mapping with the command's name as the operation.
template <class T, class E, class Mapping>
CommandOutcome answer_result(const CommandCall& call, const std::expected<T, E>& result, Mapping mapping) {
  if (!result) return fail(mapping(call.app(), result.error(), call.name()));
  if constexpr (std::is_void_v<T>) {
    return reply(nullptr);
  } else {
    return reply(*result);
  }
}

}  // namespace tv
