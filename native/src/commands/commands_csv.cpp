// The two commands of the CSV export: the count of the records an export would write,
// and the export itself, which asks where to save it in the native save dialog and then
// writes the records there as they are read.
#include "base/file_name.h"
#include "store/csv_export.h"
#include "commands/chosen_file.h"
#include "commands/csv_file.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// Where the export's own failures after the build are recorded in the developer log.
constexpr std::string_view kPathOperation = "export_support_records_csv_path";
constexpr std::string_view kWriteOperation = "export_support_records_csv_write";

CommandOutcome export_failed(const CommandCall& call, std::string_view operation) {
  return fail(logged_error(call.app(), failures::kCsvExport, operation));
}

CommandOutcome export_reply(std::string_view status, std::uint64_t count, std::optional<std::string> file_name) {
  return reply(CsvExportResult{std::string(status), count, std::move(file_name)});
}

// Answers the count as a bare JSON number.
CommandOutcome count_support_records_for_export(CommandCall& call, Unlocked, const SupportRecordFilters& filters) {
  auto count = db_count_support_records_for_export(call.app(), filters);
  if (!count) return fail(map_csv_error(call.app(), count.error(), call.name()));
  return reply(*count);
}

// Runs on a worker of its own. Before the dialog opens, only the default name is read
// and whether there is anything to export; no connection is held while it is open. The
// records are read once the user has answered, straight into a temporary file beside
// the chosen one, so the file holds them as they are at that moment. A path that lands
// (its links followed) inside the data folder, or names one of its files under another
// name, is refused before anything is written.
CommandOutcome export_support_records_csv(CommandCall& call, Unlocked, const SupportRecordFilters& filters) {
  auto plan = db_plan_support_records_csv(call.app(), filters);
  if (!plan) return fail(map_csv_error(call.app(), plan.error(), call.name()));
  if (!plan->has_records) return export_reply("empty", 0, std::nullopt);

  const DialogAnswer answer = call.app().dialogs().save_file(DialogFilter{"CSV", {"csv"}}, plan->default_file_name);
  // Locked while the dialog was open: the records are not written out.
  TV_GATE(require_unlocked(call.auth()));
  if (answer.kind == DialogAnswer::Kind::Dismissed) return export_reply("cancelled", 0, std::nullopt);
  const auto path = dialog_answer_path(answer);
  if (!path) return export_failed(call, kPathOperation);
  auto written = write_support_records_csv_file(call.app(), filters, *path);
  if (!written) {
    if (written.error().records) return fail(map_csv_error(call.app(), *written.error().records, call.name()));
    return export_failed(call, written.error().refused ? kPathOperation : kWriteOperation);
  }
  // Every record went away while the dialog was open: nothing was written.
  if (*written == 0) return export_reply("empty", 0, std::nullopt);
  return export_reply("exported", *written, written_file_name(*path, plan->default_file_name));
}

constexpr CommandEntry kRows[] = {
    {"count_support_records_for_export", {"filters"}, body<count_support_records_for_export>},
    {"export_support_records_csv", {"filters"}, body<export_support_records_csv>, &failures::kCsvExport},
};

}  // namespace

std::span<const CommandEntry> csv_commands() { return kRows; }

}  // namespace tv::commands
