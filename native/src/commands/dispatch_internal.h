// The step of the dispatcher that its tests reach directly: one command function run
// under the guard that turns a fault into the command failure. Not for other callers:
// they run commands through dispatch_command (dispatch.h).
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "commands/command_table.h"
#include "commands/dispatch.h"

namespace tv {

// Runs the row's function (its arguments read, its gate, its body) with the parsed
// arguments. A command that throws (none should) is answered failures::kCommand (the
// save-failure text) and recorded in the developer log with the command's name, so that
// a fault never takes the process down unseen.
CommandOutcome run_command_guarded(Application& app, const CommandEntry& entry, const nlohmann::json& args);

}  // namespace tv
