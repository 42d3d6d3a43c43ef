// The commands, by concept: each commands_*.cpp holds the bodies of its commands, with
// internal linkage, and beside them their rows of the command table (command_table.h).
// The dispatcher reads a command's arguments in its row's order (the first unreadable one
// ends the call before anything else runs) and applies its gate; the body then runs its
// operation and answers the reply or the error.
#pragma once

#include <span>

#include "commands/auth_view.h"
#include "commands/command_call.h"
#include "commands/command_table.h"

namespace tv::commands {

// The lock-state view as the reply, which every command that changes the lock state
// ends with (commands_auth.cpp). The command's change of the lock state is passed in as
// `change` and applied only when the view is built: a failed reply changes nothing.
CommandOutcome answer_view(Application& app, const AuthChange& change = {});

// The rows of each concept's commands, in the table's order (dispatch.cpp).
std::span<const CommandEntry> app_commands();          // application information, the database (commands_app.cpp)
std::span<const CommandEntry> auth_commands();         // lock state, password, operator (commands_auth.cpp)
std::span<const CommandEntry> audit_commands();        // audit log (commands_audit.cpp)
std::span<const CommandEntry> user_commands();         // users (commands_users.cpp)
std::span<const CommandEntry> staff_commands();        // staff (commands_staff.cpp)
std::span<const CommandEntry> record_commands();       // support records, choice options (commands_records.cpp)
std::span<const CommandEntry> csv_commands();          // the CSV count and export (commands_csv.cpp)
std::span<const CommandEntry> maintenance_commands();  // backups, restore, sample data (commands_maintenance.cpp)

}  // namespace tv::commands
