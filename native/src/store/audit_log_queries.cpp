// The audit-log reads (see audit_log_queries.h).
#include "store/audit_log_queries.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

namespace {

// Both reads open the store, run one fixed statement and copy its rows into reply records by
// column position, so a SELECT list and its reader must change together. The search first
// normalises its filters: blank texts and ids of 0 or below become absent and are bound as NULL,
// which switches their condition off. Wrong dates and an overlong keyword are answered as Invalid
// with the messages below, before the search statement is prepared.
constexpr std::string_view kStartDateMessage = "開始日を正しい日付で入力してください。";
constexpr std::string_view kEndDateMessage = "終了日を正しい日付で入力してください。";
constexpr std::string_view kDateOrderMessage = "終了日は開始日以降の日付にしてください。";
constexpr std::string_view kKeywordTooLongMessage = "キーワードが長すぎます。短くして検索してください。";

// COALESCE turns the NULLs of the nullable texts into "", since the record holds them as plain
// strings. entity_id is left as it is, because its reader keeps NULL apart from a number.
constexpr std::string_view kGetSql =
    "SELECT id, occurred_at, actor_staff_name_snapshot, entity_type, entity_id, action, summary, "
    "COALESCE(before_data, ''), COALESCE(after_data, ''), COALESCE(reason, ''), "
    "COALESCE(record_date, ''), COALESCE(user_display_name_snapshot, ''), app_version "
    "FROM audit_logs WHERE id = ?1";

// The text trimmed of White_Space, or none when it was absent or trims to nothing.
std::optional<std::string> trimmed_filter(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trim_white_space(*text);
  // Without this a field holding only blanks would be bound as "" and, as an entity type or
  // action, would match just the rows whose column is empty.
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The id when it is a filter at all (greater than 0), otherwise none.
std::optional<std::int64_t> positive_filter(const std::optional<std::int64_t>& id) {
  // An id of 0 or -3 means no restriction, not a search for that id.
  if (id && *id > 0) return id;
  return std::nullopt;
}

// Reads the current row of kGetSql.
std::expected<AuditLogDetail, DatabaseError> read_detail(const Statement& row) {
  AuditLogDetail detail;
  // Columns are numbered from 0. The integer entity_id at 4 splits the texts into two runs, 1 to 3
  // and 5 to 12, and the order of the pointers in each run must follow the SELECT list.
  TV_ASSIGN_OR_RETURN(detail.id, row.column_int64(0));
  TV_ASSIGN_OR_RETURN(detail.entity_id, row.column_optional_int64(4));
  TV_RETURN_IF_ERROR(
      read_text_columns(row, 1, {&detail.occurred_at, &detail.actor_staff_name_snapshot, &detail.entity_type}));
  TV_RETURN_IF_ERROR(read_text_columns(row, 5,
                                       {&detail.action, &detail.summary, &detail.before_data, &detail.after_data,
                                        &detail.reason, &detail.record_date, &detail.user_display_name_snapshot,
                                        &detail.app_version}));
  return detail;
}

// Reads the current row of kListAuditLogsSql.
std::expected<AuditLogSummary, DatabaseError> read_summary(const Statement& row) {
  AuditLogSummary summary;
  // The same layout as in read_detail up to the summary at 6; the user's name then follows
  // directly at 7, because the list leaves out the snapshots, the reason and the record date.
  TV_ASSIGN_OR_RETURN(summary.id, row.column_int64(0));
  TV_ASSIGN_OR_RETURN(summary.entity_id, row.column_optional_int64(4));
  TV_RETURN_IF_ERROR(
      read_text_columns(row, 1, {&summary.occurred_at, &summary.actor_staff_name_snapshot, &summary.entity_type}));
  TV_RETURN_IF_ERROR(
      read_text_columns(row, 5, {&summary.action, &summary.summary, &summary.user_display_name_snapshot}));
  return summary;
}

}  // namespace

// Every filter is bound, NULL when absent, so one statement serves every combination.
constexpr std::string_view kListAuditLogsSql =
    "SELECT id, occurred_at, actor_staff_name_snapshot, entity_type, entity_id, action, summary, "
    "COALESCE(user_display_name_snapshot, '') "
    "FROM audit_logs "
    "WHERE (?1 IS NULL OR substr(occurred_at, 1, 10) >= ?1) "
    "AND (?2 IS NULL OR substr(occurred_at, 1, 10) <= ?2) "
    "AND (?3 IS NULL OR actor_staff_id = ?3) "
    "AND (?4 IS NULL OR entity_type = ?4) "
    "AND (?5 IS NULL OR action = ?5) "
    "AND (?6 IS NULL OR user_id = ?6) "
    "AND (?7 IS NULL OR summary LIKE ?7 OR actor_staff_name_snapshot LIKE ?7 "
    "OR COALESCE(user_display_name_snapshot, '') LIKE ?7) "
    "ORDER BY occurred_at DESC, id DESC LIMIT 300";

std::expected<AuditLogDetail, AuditError> db_get_audit_log(const DataFolderSource& data, std::int64_t id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kGetSql, id));
  // The query succeeded but gave no row, which is kept apart from a database failure.
  if (!row) return std::unexpected(AuditError::of(AuditErrorKind::NotFound));
  return read_detail(*row);
}

std::expected<std::vector<AuditLogSummary>, AuditError> db_list_audit_logs(const DataFolderSource& data,
                                                                          const AuditLogFilters& filters) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));

  const std::optional<std::string> start_date = trimmed_filter(filters.start_date);
  const std::optional<std::string> end_date = trimmed_filter(filters.end_date);
  // The statement compares dates as text with the first ten characters of occurred_at, which sorts
  // by day only for well-formed dates; a value like "2024/05/01" must therefore be stopped here.
  if (start_date && !is_valid_date(*start_date)) {
    return std::unexpected(AuditError::invalid(std::string(kStartDateMessage)));
  }
  if (end_date && !is_valid_date(*end_date)) {
    return std::unexpected(AuditError::invalid(std::string(kEndDateMessage)));
  }
  // std::string compares as unsigned bytes, a prefix sorting first.
  if (start_date && end_date && *end_date < *start_date) {
    // Reached only when both dates have passed their own checks, so the text order is the calendar
    // order. Equal dates go through and select a single day.
    return std::unexpected(AuditError::invalid(std::string(kDateOrderMessage)));
  }

  const std::optional<std::int64_t> actor_staff_id = positive_filter(filters.actor_staff_id);
  const std::optional<std::string> entity_type = trimmed_filter(filters.entity_type);
  const std::optional<std::string> action = trimmed_filter(filters.action);
  const std::optional<std::int64_t> user_id = positive_filter(filters.user_id);
  std::optional<std::string> pattern;
  // The percent signs make the keyword match anywhere in a text: "50%" becomes "%50%%". An absent
  // keyword leaves the pattern empty, so it is bound as NULL.
  if (auto keyword = trimmed_filter(filters.keyword)) pattern = "%" + *keyword + "%";
  // SQLite refuses a LIKE pattern longer than its limit with an error of its own; such a
  // keyword is the user's input to shorten, not a failure to read the log.
  if (pattern && pattern->size() > static_cast<std::size_t>(
                                       sqlite3_limit(db.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
    // Passing -1 to sqlite3_limit reads this connection's limit without changing it. The size
    // compared is in bytes and includes the two added percent signs, so under a limit of 50,000
    // the longest keyword has 49,998 bytes.
    return std::unexpected(AuditError::invalid(std::string(kKeywordTooLongMessage)));
  }

  // The order of the arguments is the numbering ?1 to ?7 in the statement. Values are bound rather
  // than pasted into the SQL, so quotes in a filter stay plain text.
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db, kListAuditLogsSql, start_date, end_date, actor_staff_id,
                                               entity_type, action, user_id, pattern));
  return collect_rows(stmt, read_summary);
}

}  // namespace tv
