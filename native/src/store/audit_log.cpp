// The audit-log writer and the snapshot text (see audit_log.h).
#include "store/audit_log.h"

#include "base/clock.h"

namespace tv {

// Snapshots are turned into text here, and one fixed INSERT writes an entry that carries them as
// ready-made strings. The writer adds the actor and the request id to the caller's entry, while
// SQLite itself supplies the time.
std::string snapshot_text(const nlohmann::json& object) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw; the indent of -1 keeps the text on one line.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The insertion of one audit entry (see audit_log.h).
constexpr std::string_view kInsertAuditLogSql =
    "INSERT INTO audit_logs (event_type, entity_type, entity_id, action, actor_staff_id, "
    "actor_staff_name_snapshot, occurred_at, summary, before_data, after_data, reason, app_version, "
    "record_date, user_id, user_display_name_snapshot, request_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    "strftime('%Y-%m-%d %H:%M:%f', 'now'), ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

std::expected<void, DatabaseError> insert_audit_log(Connection& db, const CurrentOperator& actor,
                                                    const AuditLogEntry& entry, ActorNaming naming) {
  // Only the id is dropped for NameOnly; the name is bound below in both cases.
  const std::optional<std::int64_t> actor_id =
      naming == ActorNaming::IdAndName ? std::optional(actor.staff_id) : std::nullopt;
  const std::string request_id = "audit-" + get_unix_seconds_text();
  // The arguments must stay in the order of ?1 to ?15. occurred_at takes no parameter, so the
  // summary, eighth in the column list, is ?7.
  return run_bound(db, kInsertAuditLogSql, entry.event_type, entry.entity_type, entry.entity_id, entry.action,
                   actor_id, actor.staff_name_snapshot, entry.summary, entry.before_data, entry.after_data,
                   entry.reason, entry.app_version, entry.record_date, entry.user_id,
                   entry.user_display_name_snapshot, request_id);
}

}  // namespace tv
