// The audit log's writing side: the one writer of audit entries, which every audited
// change calls inside its own transaction (store/audited_write.h runs the change and its
// entry together), and the snapshot form that every entry's before and after data take.
// The reads behind the audit commands are in store/audit_log_queries.h.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

struct AuditLogFilters;
struct AuditLogSummary;
struct AuditLogDetail;

// One entry to write. The actor is the current operator handed to insert_audit_log.
struct AuditLogEntry {
  std::string event_type;
  std::string entity_type;
  std::optional<std::int64_t> entity_id;
  std::string action;
  std::string summary;
  std::optional<std::string> before_data;
  std::optional<std::string> after_data;
  std::optional<std::string> reason;
  std::string app_version;
  std::optional<std::string> record_date;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> user_display_name_snapshot;
};

// The text of a snapshot: compact JSON with the object's keys in ascending UTF-8 byte
// order (plain nlohmann::json keeps its keys so) and non-ASCII text unescaped. Equal data
// gives equal text, so two snapshots are compared as texts.
std::string snapshot_text(const nlohmann::json& object);

// How an entry names its actor: by staff id and name, or by name alone where the data the
// entry is written into has no staff row of that id and name (a restored backup).
enum class ActorNaming { IdAndName, NameOnly };

// Inserts one entry on `db`, inside whatever transaction the caller has open; never
// begins, commits or rolls back. occurred_at is SQLite's UTC time with milliseconds,
// request_id "audit-" and the Unix seconds; actor_staff_id is NULL for NameOnly.
std::expected<void, DatabaseError> insert_audit_log(Connection& db, const CurrentOperator& actor,
                                                    const AuditLogEntry& entry,
                                                    ActorNaming naming = ActorNaming::IdAndName);

// The insertion of one audit entry (?1..?15); exported so that the benchmark's bare-SQL
// floor runs exactly what the store runs.
extern const std::string_view kInsertAuditLogSql;

}  // namespace tv
