// Commands of the support records and their choice options.
#include "store/choices.h"
#include "store/support_records.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// Answers the support record commands by handing each request to one store function and turning
// its result or error into the reply. The gate parameter splits them: the reads take Unlocked,
// while create, update and archive take the current operator and pass it to the store with the app
// version. Errors go through map_record_error, by way of answer_result except in the list, which
// builds its reply text itself.
CommandOutcome list_support_records(CommandCall& call, Unlocked, const SupportRecordFilters& filters) {
  // The rows go into the reply's text as they are read; the full list is never held twice.
  JsonWriter out;
  out.begin_array();
  auto listed = db_each_support_record_summary(call.app(), filters,
                                               [&out](const SupportRecordSummary& row) { write_json(out, row); });
  // The read can fail after some rows are already in the writer. Returning before take() drops
  // that partial array, so the reply is the error alone.
  if (!listed) return fail(map_record_error(call.app(), listed.error(), call.name()));
  out.end_array();
  return {true, out.take()};
}

CommandOutcome get_support_record(CommandCall& call, Unlocked, std::int64_t id) {
  return answer_result(call, db_get_support_record(call.app(), id), map_record_error);
}

CommandOutcome create_support_record(CommandCall& call, const CurrentOperator& actor, const SupportRecordInput& input) {
  return answer_result(call, db_create_support_record(call.app(), input, actor, kAppVersion), map_record_error);
}

CommandOutcome update_support_record(CommandCall& call, const CurrentOperator& actor, std::int64_t id,
                                     const SupportRecordInput& input) {
  return answer_result(call, db_update_support_record(call.app(), id, input, actor, kAppVersion), map_record_error);
}

CommandOutcome archive_support_record(CommandCall& call, const CurrentOperator& actor, std::int64_t id,
                                      const std::string& reason) {
  return answer_result(call, db_archive_support_record(call.app(), id, reason, actor, kAppVersion), map_record_error);
}

CommandOutcome list_choice_options(CommandCall& call, Unlocked, const std::string& category) {
  return answer_result(call, db_list_choice_options(call.app(), category), map_record_error);
}

// A form being edited passes its own record as exclude_id; a new one passes null or leaves the key
// out.
CommandOutcome check_duplicate_support_record(CommandCall& call, Unlocked, const SupportRecordInput& input,
                                              std::optional<std::int64_t> exclude_id) {
  return answer_result(call, db_check_duplicate_support_record(call.app(), input, exclude_id), map_record_error);
}

// The argument names stand in the order of the body's parameters after the gate, so a reordered
// signature needs its row changed too.
constexpr CommandEntry kRows[] = {
    {"list_support_records", {"filters"}, body<list_support_records>},
    {"get_support_record", {"id"}, body<get_support_record>},
    {"create_support_record", {"input"}, body<create_support_record>},
    {"update_support_record", {"id", "input"}, body<update_support_record>},
    {"archive_support_record", {"id", "reason"}, body<archive_support_record>},
    {"list_choice_options", {"category"}, body<list_choice_options>},
    {"check_duplicate_support_record", {"input", "excludeId"}, body<check_duplicate_support_record>},
};

}  // namespace

// The span points into kRows, which has static storage, so it stays valid after the return.
std::span<const CommandEntry> record_commands() { return kRows; }

}  // namespace tv::commands
