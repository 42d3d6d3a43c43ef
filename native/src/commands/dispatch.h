// The command handler: one command name and the raw JSON text of its arguments in, the
// reply or the error value out, through the command table (command_table.h). The window
// and the test host both call it; the tests call it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tv {

class Application;
class CommandCall;

// The answer to one command call. ok: `json` is the reply's JSON text. Not ok: `json` is
// the error value's JSON text: the {code, message} object or a bare JSON string.
struct CommandOutcome {
  bool ok = false;
  std::string json;
};

// True for the names of the command table, compared byte for byte.
bool is_known_command(std::string_view name);

// True for the commands that wait in a native file dialog and so run as tasks on a worker
// thread of their own (export_support_records_csv, create_backup, inspect_backup): the
// rows of the command table with a task-start failure.
bool is_dialog_command(std::string_view name);

// Runs one command to completion on the calling thread (dialog commands included: the
// caller chooses the thread). An unknown name gives nullopt; see not_found_error.
std::optional<CommandOutcome> dispatch_command(Application& app, std::string_view name,
                                               std::string_view args_json);

// The shell's own answer to a name that is none of the table's: the JSON string
// "Command {name} not found".
CommandOutcome not_found_error(std::string_view name);

// The answer of a dialog command whose task could not be started (no thread for its
// worker): the failure its row of the command table names (the export's and the backup's
// own failure; for inspect_backup, whose dialog could not be shown, the dialog-path
// failure), recorded in the developer log with the command's name. Any other name: the
// same as a command that threw.
CommandOutcome dialog_task_failure(const Application& app, std::string_view name);

}  // namespace tv
