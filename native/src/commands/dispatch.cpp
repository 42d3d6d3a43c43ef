// The command table (command_table.h), gathered from the rows beside the bodies, and the
// dispatcher (dispatch.h).
#include "commands/dispatch.h"
#include "commands/dispatch_internal.h"
#include "commands/command_table.h"

#include <algorithm>
#include <span>
#include <vector>

#include "commands/commands.h"
#include "commands/developer_log.h"

namespace tv {

namespace {

// The rows of every concept, in the table's order, with the shortest and the longest
// name: a name of any other length is unknown without comparing.
struct Table {
  std::vector<CommandEntry> rows;
  std::size_t shortest_name = 0;
  std::size_t longest_name = 0;
};

const Table& table() {
  static const Table built = [] {
    namespace c = commands;
    Table table;
    for (std::span<const CommandEntry> part :
         {c::app_commands(), c::auth_commands(), c::audit_commands(), c::user_commands(), c::staff_commands(),
          c::record_commands(), c::csv_commands(), c::maintenance_commands()}) {
      table.rows.insert(table.rows.end(), part.begin(), part.end());
    }
    const auto by_length = [](const CommandEntry& entry) { return entry.name.size(); };
    table.shortest_name = std::ranges::min(table.rows, {}, by_length).name.size();
    table.longest_name = std::ranges::max(table.rows, {}, by_length).name.size();
    return table;
  }();
  return built;
}

const CommandEntry* find_command(std::string_view name) {
  const Table& known = table();
  if (name.size() < known.shortest_name || name.size() > known.longest_name) return nullptr;
  for (const CommandEntry& entry : known.rows) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const CommandEntry> command_table() { return table().rows; }

bool is_known_command(std::string_view name) { return find_command(name) != nullptr; }

bool is_dialog_command(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  return entry != nullptr && entry->dialog();
}

CommandOutcome not_found_error(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return fail_text(text);
}

std::optional<CommandOutcome> dispatch_command(Application& app, std::string_view name,
                                               std::string_view args_json) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return std::nullopt;
  // The arguments must be JSON; a value other than an object has no members, so every
  // required key reads as absent.
  nlohmann::json args = parse_command_arguments(args_json);
  if (args.is_discarded()) {
    std::string text = "invalid args for command `";
    text.append(name).append("`: the arguments are not valid JSON");
    return fail_text(text);
  }
  return run_command_guarded(app, *entry, args);
}

CommandOutcome run_command_guarded(Application& app, const CommandEntry& entry, const nlohmann::json& args) {
  try {
    CommandCall call(app, entry.name, args);
    return entry.run(call, entry.arguments);
  } catch (...) {
    // A fault inside a command must not take the process down; the page sees a failure
    // and the developer learns of it.
  }
  return fail(logged_error(app, failures::kCommand, entry.name));
}

CommandOutcome dialog_task_failure(const Application& app, std::string_view name) {
  const CommandEntry* entry = find_command(name);
  const bool dialog = entry != nullptr && entry->dialog();
  return fail(logged_error(app, dialog ? *entry->task_start_failure : failures::kCommand, name));
}

}  // namespace tv
