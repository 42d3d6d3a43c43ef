// What one command function is handed: the application, its name and its parsed
// arguments, with the small steps every command shares (reading an argument, answering a
// reply, a refusal or an error). Commands are written as short functions over these.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/application.h"
#include "lib/arguments.h"
#include "lib/command_error.h"
#include "lib/dispatch.h"
#include "lib/records.h"

namespace tv {

// A refused argument: the bare invalid-argument text as a JSON string. Never logged.
CommandOutcome refuse_argument(const std::string& text);

// A failed command: the {code, message} object.
CommandOutcome fail(const CommandError& error);

// A successful reply: the value as compact JSON.
CommandOutcome reply(const nlohmann::ordered_json& value);

// The temporary answer of a command whose work is not in the program yet.
CommandOutcome not_available();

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

  // Reads a record argument with one of the extract_*_arg readers.
  template <class Reader>
  auto record(Reader reader, std::string_view key) const {
    auto value = reader(name_, key, args_);
    using Record = typename decltype(value)::value_type;
    if (!value) return std::expected<Record, CommandOutcome>(std::unexpect, refuse_argument(value.error()));
    return std::expected<Record, CommandOutcome>(std::move(*value));
  }

 private:
  Application& app_;
  std::string_view name_;
  const nlohmann::json& args_;
};

// One row of the command table.
struct CommandEntry {
  std::string_view name;
  bool dialog;  // runs as a task on a worker of its own
  CommandOutcome (*run)(CommandCall&);
};

}  // namespace tv
