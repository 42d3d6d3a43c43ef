// The failure reply and its JSON form (see command_error.h).
#include "commands/command_error.h"

#include "commands/application.h"
#include "commands/developer_log.h"

namespace tv {

nlohmann::ordered_json serialize_command_error(const CommandError& error) {
  nlohmann::ordered_json json;
  // ordered_json writes keys in the order they are first assigned, so this line must stay ahead of
  // the message.
  json["code"] = error.code;
  json["message"] = error.message;
  return json;
}

std::string command_error_to_invoke_error(const CommandError& error) {
  try {
    return serialize_command_error(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    // The exception's text goes through the same replace handler, so invalid UTF-8 in it cannot
    // throw out of this catch block.
    return nlohmann::json(std::string(e.what())).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

std::string async_command_error_to_invoke_error(const CommandError& error) {
  return command_error_to_invoke_error(error);
}

CommandError logged_error(const Application& app, std::string_view code, std::string_view message,
                          std::string_view operation) {
  // Only the code and the operation are passed to the log; the message goes just to the caller, in
  // strings copied from the views.
  write_developer_log(app, code, operation);
  return {std::string(code), std::string(message)};
}

CommandError logged_error(const Application& app, const FixedFailure& failure, std::string_view operation) {
  return logged_error(app, failure.code, failure.message, operation);
}

}  // namespace tv
