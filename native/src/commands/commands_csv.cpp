// The two commands of the CSV export: the count of the records an export would write,
// and the export itself, which builds the whole file, asks where to save it in the
// native save dialog and writes it there.
#include "base/file_name.h"
#include "store/csv_export.h"
#include "commands/chosen_file.h"
#include "commands/commands.h"
#include "commands/gates.h"

namespace tv::commands {
namespace {

// Where the export's own failures after the build are recorded in the developer log.
constexpr std::string_view kPathOperation = "export_support_records_csv_path";
constexpr std::string_view kWriteOperation = "export_support_records_csv_write";

CommandOutcome export_failed(const CommandCall& call, std::string_view operation) {
  return fail(logged_error(call.app(), "CSV_EXPORT_FAILED", messages::kCsvExportFailed, operation));
}

CommandOutcome export_reply(std::string_view status, std::uint64_t count, std::optional<std::string> file_name) {
  return reply(CsvExportResult{std::string(status), count, std::move(file_name)});
}

}  // namespace

// Answers the count as a bare JSON number.
CommandOutcome count_support_records_for_export(CommandCall& call) {
  TV_TRY(filters, call.record(extract_support_record_filters_arg, "filters"));
  TV_GATE(require_unlocked(call.auth()));
  auto count = db_count_support_records_for_export(call.app(), filters);
  if (!count) return fail(map_csv_error(call.app(), count.error(), call.name()));
  return reply(*count);
}

// Runs on a worker of its own. The file is complete in memory, and the database closed,
// before the dialog opens; records changed while it is open are written as they were.
CommandOutcome export_support_records_csv(CommandCall& call) {
  TV_TRY(filters, call.record(extract_support_record_filters_arg, "filters"));
  TV_GATE(require_unlocked(call.auth()));
  auto file = db_export_support_records_csv(call.app(), filters);
  if (!file) return fail(map_csv_error(call.app(), file.error(), call.name()));
  if (file->row_count == 0) return export_reply("empty", 0, std::nullopt);

  const DialogAnswer answer = call.app().dialogs().save_file(DialogFilter{"CSV", {"csv"}}, file->default_file_name);
  // Locked while the dialog was open: the records are not written out.
  TV_GATE(require_unlocked(call.auth()));
  if (answer.kind == DialogAnswer::Kind::Dismissed) return export_reply("cancelled", 0, std::nullopt);
  const auto path = dialog_answer_path(answer);
  if (!path) return export_failed(call, kPathOperation);
  if (!write_file_contents(*path, file->content.view())) return export_failed(call, kWriteOperation);
  return export_reply("exported", file->row_count, written_file_name(*path, file->default_file_name));
}

}  // namespace tv::commands
