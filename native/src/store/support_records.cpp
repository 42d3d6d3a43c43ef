// The support-record operations (see support_records.h).
#include "store/support_records.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "store/archive_reason.h"
#include "store/audit_log.h"
#include "store/audited_write.h"
#include "store/choices.h"
#include "store/database.h"
#include "store/record_filters.h"
#include "store/staff.h"
#include "store/support_record_input.h"
#include "store/users.h"
#include "base/joined_text.h"
#include "base/text.h"
#include "store/try.h"

namespace tv {
namespace {

// Lists, reads, creates, changes and archives support records, and searches for records with the
// same content. The reads open the database themselves, while the writes hand audited_write a
// check and a body, and the body returns its result together with the audit entry. A write reads
// its record through a query that sees active rows only, so an archived record counts as not
// found. An update must also carry the updated_at its caller last saw, and is refused when the row
// has changed since. Snapshots of the record supply the audit data, and an update whose two
// snapshots are equal returns without an entry.
std::string default_user_display_name();

// Stops before FROM: the filter clause joined after it has to supply the tables under the names
// records and users. The column order must match read_summary_into, which reads by position.
constexpr std::string_view kListColumns =
    "SELECT records.id, records.record_date, users.user_code, users.display_name, "
    "records.attendance_label, COALESCE(records.start_time, ''), COALESCE(records.end_time, ''), "
    "records.condition_label, records.mood_label, records.staff_name_snapshot, records.updated_at";

// The id settles ties, so records with equal date and update time still come in a fixed order. The
// leading space keeps the text apart from the clause before it.
constexpr std::string_view kListOrder =
    " ORDER BY records.record_date DESC, records.updated_at DESC, records.id DESC";

}  // namespace

// Empty optional texts are stored as NULL and turned back into "" here. The columns are read by
// number, 0 to 17, so one added in the middle shifts those after it in read_detail.
constexpr std::string_view kSelectActiveSupportRecordSql =
    "SELECT id, user_id, record_date, attendance_code, COALESCE(start_time, ''), "
    "COALESCE(end_time, ''), COALESCE(work_content, ''), condition_code, mood_code, "
    "COALESCE(person_words, ''), COALESCE(achievements, ''), COALESCE(difficulties, ''), "
    "COALESCE(staff_support, ''), COALESCE(next_note, ''), staff_id, staff_name_snapshot, "
    "created_at, updated_at FROM support_records WHERE id = ?1 AND is_archived = 0";

constexpr std::string_view kListSupportRecordsSql = kJoinedText<kListColumns, kRecordFilterClause, kListOrder>;

// A match needs the same user, date, attendance, times, staff member and key; condition and mood
// take no part. ?1 leaves out one record, so that a record being edited does not match itself.
// COALESCE is needed because NULL = '' is not true in SQL, and two records without a start time
// would otherwise miss each other.
constexpr std::string_view kSelectDuplicateSupportRecordsSql =
    "SELECT records.id, records.record_date, users.user_code, users.display_name, "
    "records.attendance_label, records.staff_name_snapshot, records.updated_at "
    "FROM support_records AS records JOIN users ON users.id = records.user_id "
    "WHERE records.is_archived = 0 AND records.id <> ?1 AND records.user_id = ?2 "
    "AND records.record_date = ?3 AND records.attendance_code = ?4 "
    "AND COALESCE(records.start_time, '') = ?5 AND COALESCE(records.end_time, '') = ?6 "
    "AND records.staff_id = ?7 AND COALESCE(records.duplicate_key, '') = ?8 "
    "ORDER BY records.updated_at DESC";

namespace {

constexpr std::string_view kMissingVersionMessage =
    "編集前の更新日時を確認できませんでした。一覧から開き直してください。";

// Works only on a row of kSelectActiveSupportRecordSql. The twelve texts starting at column 2 end
// at 13, the staff id is column 14, and the last three texts are 15 to 17.
std::expected<SupportRecordDetail, DatabaseError> read_detail(const Statement& row) {
  SupportRecordDetail detail;
  TV_ASSIGN_OR_RETURN(detail.id, row.column_int64(0));
  TV_ASSIGN_OR_RETURN(detail.user_id, row.column_int64(1));
  TV_RETURN_IF_ERROR(read_text_columns(
      row, 2,
      {&detail.record_date, &detail.attendance_code, &detail.start_time, &detail.end_time, &detail.work_content,
       &detail.condition_code, &detail.mood_code, &detail.person_words, &detail.achievements,
       &detail.difficulties, &detail.staff_support, &detail.next_note}));
  TV_ASSIGN_OR_RETURN(detail.staff_id, row.column_int64(14));
  TV_RETURN_IF_ERROR(
      read_text_columns(row, 15, {&detail.staff_name_snapshot, &detail.created_at, &detail.updated_at}));
  return detail;
}

// Reads the current row into `summary`, reusing its texts' capacity.
std::expected<void, DatabaseError> read_summary_into(const Statement& row, SupportRecordSummary& summary) {
  // The id is column 0 and ten texts follow in the order of kListColumns. A failure can leave
  // `summary` partly overwritten, so it must not be used after an error.
  TV_ASSIGN_OR_RETURN(summary.id, row.column_int64(0));
  return read_text_columns(row, 1,
                           {&summary.record_date, &summary.user_code, &summary.user_display_name,
                            &summary.attendance_label, &summary.start_time, &summary.end_time,
                            &summary.condition_label, &summary.mood_label, &summary.staff_name_snapshot,
                            &summary.updated_at});
}

// Takes the seven columns of the duplicate query by position: the id, then six texts.
std::expected<DuplicateCandidate, DatabaseError> read_candidate(const Statement& row) {
  DuplicateCandidate candidate;
  TV_ASSIGN_OR_RETURN(candidate.id, row.column_int64(0));
  TV_RETURN_IF_ERROR(read_text_columns(row, 1,
                                       {&candidate.record_date, &candidate.user_code, &candidate.user_display_name,
                                        &candidate.attendance_label, &candidate.staff_name_snapshot,
                                        &candidate.updated_at}));
  return candidate;
}

// The active record that the current transaction must see; its absence is NotFound.
std::expected<SupportRecordDetail, RecordError> require_active_record(Connection& db, std::int64_t id) {
  // A failed read returns its own error here; only a read that finds no row becomes NotFound
  // below.
  TV_ASSIGN_OR_RETURN(auto found, find_active_support_record(db, id));
  if (!found) return std::unexpected(RecordError::of(RecordErrorKind::NotFound));
  return std::move(*found);
}

// An audit entry for the record, naming its user (archived users too). `summary_tail`
// follows the user's name and one space; without a user row the default name stands
// there and the entry names no user.
std::expected<AuditLogEntry, RecordError> record_entry(Connection& db, std::string event_type,
                                                       std::string action, const SupportRecordDetail& record,
                                                       std::string_view summary_tail, std::string_view version) {
  TV_ASSIGN_OR_RETURN(const auto user, find_user_display_name(db, record.user_id));
  // The before and after data and the reason are left to the caller, since they depend on the
  // action.
  AuditLogEntry entry;
  entry.event_type = std::move(event_type);
  entry.entity_type = "support_record";
  entry.entity_id = record.id;
  entry.action = std::move(action);
  // For the user 山田さん and the tail of a creation this gives "山田さん の支援記録を登録しました。".
  entry.summary = (user ? user->display_name : default_user_display_name()) + " " + std::string(summary_tail);
  entry.app_version = std::string(version);
  entry.record_date = record.record_date;
  if (user) {
    entry.user_id = user->id;
    entry.user_display_name_snapshot = user->display_name;
  }
  return entry;
}

// The name written in an audit summary when the record's user row cannot be found.
std::string default_user_display_name() { return "利用者"; }

}  // namespace

// Choices appear by code, the staff member by the stored name. nlohmann::json keeps object keys
// sorted, so the order of the assignments does not affect the result. The update compares two of
// these texts to decide whether to write an audit entry, so a field added here also changes that
// decision.
std::string support_record_audit_snapshot(const SupportRecordDetail& record) {
  nlohmann::json object = nlohmann::json::object();
  object["できたこと"] = record.achievements;
  object["体調"] = record.condition_code;
  object["作業内容"] = record.work_content;
  object["出席区分"] = record.attendance_code;
  object["困難だったこと"] = record.difficulties;
  object["本人の発言"] = record.person_words;
  object["次回への申し送り"] = record.next_note;
  object["気分"] = record.mood_code;
  object["終了時刻"] = record.end_time;
  object["職員が行った支援"] = record.staff_support;
  object["記録日"] = record.record_date;
  object["記録職員名"] = record.staff_name_snapshot;
  object["開始時刻"] = record.start_time;
  return snapshot_text(object);
}

// Keeps two outcomes apart: an empty optional when no active row has the id, an error when the
// read itself fails.
std::expected<std::optional<SupportRecordDetail>, RecordError> find_active_support_record(Connection& db,
                                                                                          std::int64_t id) {
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectActiveSupportRecordSql, id));
  if (!row) return std::optional<SupportRecordDetail>();
  TV_ASSIGN_OR_RETURN(SupportRecordDetail detail, read_detail(*row));
  return std::optional<SupportRecordDetail>(std::move(detail));
}

// The staff member stored with an active record (see support_records.h).
constexpr std::string_view kSelectStoredStaffSql =
    "SELECT staff_id, staff_name_snapshot FROM support_records WHERE id = ?1 AND is_archived = 0";

namespace {

// True when an active record has this id.
std::expected<bool, DatabaseError> support_record_exists(Connection& db, std::int64_t id) {
  return row_exists(db, "SELECT id FROM support_records WHERE id = ?1 AND is_archived = 0", id);
}

// The staff name an update stores: the record's own snapshot, unchanged, while the staff
// id stays the same (even for a member since archived or renamed); otherwise the current
// name of the active member `staff_id`. NotFound when the record is not active.
std::expected<std::string, RecordError> resolve_staff_name_snapshot(Connection& db, std::int64_t record_id,
                                                                    std::int64_t staff_id) {
  // Reads the staff stored with the row, so an update must call this before it overwrites them.
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectStoredStaffSql, record_id));
  if (!row) return std::unexpected(RecordError::of(RecordErrorKind::NotFound));
  TV_ASSIGN_OR_RETURN(const std::int64_t stored_id, row->column_int64(0));
  // Returning here also skips the lookup of an active member, which would refuse a record whose
  // staff member has been archived since, even if only a text was being corrected.
  if (stored_id == staff_id) return row->column_text(1);
  return find_active_staff_name(db, staff_id);
}

}  // namespace

std::expected<std::vector<SupportRecordSummary>, RecordError> db_list_support_records(
    const DataFolderSource& data, const SupportRecordFilters& filters) {
  std::vector<SupportRecordSummary> rows;
  // The copy made by push_back is needed, because the row passed in is one object that is
  // overwritten for each record.
  TV_RETURN_IF_ERROR(db_each_support_record_summary(
      data, filters, [&rows](const SupportRecordSummary& row) { rows.push_back(row); }));
  return rows;
}

// Rows are handed on as they are read, so an error halfway comes after `each` has already seen the
// earlier ones, and the caller must be ready to discard them. The reference is good only during
// the call; whatever is kept must be copied.
std::expected<void, RecordError> db_each_support_record_summary(
    const DataFolderSource& data, const SupportRecordFilters& filters,
    const std::function<void(const SupportRecordSummary&)>& each) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(auto prepared, prepare_with_record_filters(db, kListSupportRecordsSql, filters));
  // A reference into `prepared`, which must therefore stay alive until the last row is read.
  Statement& stmt = prepared.statement;
  // One record object serves every row: its texts keep their capacity from row to row,
  // so a long list costs no allocation per text.
  SupportRecordSummary row;
  while (true) {
    TV_ASSIGN_OR_RETURN(const bool has_row, stmt.step());
    // The one successful way out of the loop. A filter that matches nothing ends here at the first
    // step, without a call of `each`.
    if (!has_row) return {};
    TV_RETURN_IF_ERROR(read_summary_into(stmt, row));
    each(row);
  }
}

// An archived id gives NotFound just as an unknown one does.
std::expected<SupportRecordDetail, RecordError> db_get_support_record(const DataFolderSource& data, std::int64_t id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  return require_active_record(db, id);
}

std::expected<SupportRecordDetail, RecordError> db_create_support_record(const DataFolderSource& data,
                                                                         const SupportRecordInput& input,
                                                                         const CurrentOperator& actor,
                                                                         std::string_view version) {
  // The first callback checks the input without using the connection; the second receives the
  // checked, trimmed copy as `valid` and must work on that rather than on `input`.
  return audited_write(
      data, &actor, [&](Connection&) { return validate_support_record_input(input); },
      [&](Connection& db, const SupportRecordInput& valid) -> std::expected<Audited<SupportRecordDetail>, RecordError> {
        TV_ASSIGN_OR_RETURN(const std::int64_t id, insert_support_record(db, valid, false));
        // Read back rather than put together from the input, which lacks the timestamps and the
        // staff name that the row received.
        TV_ASSIGN_OR_RETURN(SupportRecordDetail created, require_active_record(db, id));
        TV_ASSIGN_OR_RETURN(AuditLogEntry entry, record_entry(db, "support_record.create", "create", created,
                                                              "の支援記録を登録しました。", version));
        // Must come before `created` is moved into the result on the next line. A creation has no
        // earlier state, so before_data stays unset.
        entry.after_data = support_record_audit_snapshot(created);
        return Audited<SupportRecordDetail>{std::move(created), std::move(entry)};
      });
}

// The update of an active record checked on its updated_at (see support_records.h).
constexpr std::string_view kUpdateSupportRecordSql =
    "UPDATE support_records SET user_id = ?1, record_date = ?2, attendance_code = ?3, "
    "attendance_label = ?4, start_time = ?5, end_time = ?6, work_content = ?7, condition_code = ?8, "
    "condition_label = ?9, mood_code = ?10, mood_label = ?11, person_words = ?12, achievements = ?13, "
    "difficulties = ?14, staff_support = ?15, next_note = ?16, staff_id = ?17, "
    "staff_name_snapshot = ?18, duplicate_key = ?19, updated_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
    "WHERE id = ?20 AND is_archived = 0 AND updated_at = ?21";

// The version is tested in the WHERE of the UPDATE itself, so no gap lies between the test and the
// write. If the caller saw 10:00:00.000 and another save has since set 10:05:00.000, no row
// matches and the answer is Stale. The version comes second in the order of refusals: a record
// that is gone gives NotFound even when no version was sent.
std::expected<SupportRecordDetail, RecordError> db_update_support_record(const DataFolderSource& data, std::int64_t id,
                                                                         const SupportRecordInput& input,
                                                                         const CurrentOperator& actor,
                                                                         std::string_view version) {
  return audited_write(
      data, &actor, [&](Connection&) { return validate_support_record_input(input); },
      [&](Connection& db, const SupportRecordInput& valid) -> std::expected<Audited<SupportRecordDetail>, RecordError> {
        // Read before the UPDATE, which overwrites the values that before_data has to show.
        TV_ASSIGN_OR_RETURN(const SupportRecordDetail old_row, require_active_record(db, id));
        // An empty text is present: it then simply matches no row and answers Stale.
        if (!valid.expected_updated_at) {
          return std::unexpected(RecordError::invalid(std::string(kMissingVersionMessage)));
        }

        // The labels are read again, so that a label renamed in the choice list is stored.
        TV_ASSIGN_OR_RETURN(const ChoiceLabels labels, find_choice_labels(db, valid));
        // Has to run before the UPDATE, because it compares the new staff id with the one still
        // stored.
        TV_ASSIGN_OR_RETURN(const std::string staff_name, resolve_staff_name_snapshot(db, id, valid.staff_id));
        // Asked even when the user stays the same. Unlike an archived staff member, an archived
        // user therefore blocks the update.
        TV_RETURN_IF_ERROR(ensure_active_user(db, valid.user_id));
        const std::string duplicate_key = build_duplicate_key(valid);

        // The arguments must follow ?1 to ?21: nineteen fields, then the id and the version. The
        // creation time and the sample flag are not among them and stay as they were.
        TV_RETURN_IF_ERROR(run_bound(
            db, kUpdateSupportRecordSql, valid.user_id, valid.record_date, valid.attendance_code, labels.attendance,
            null_if_empty(valid.start_time), null_if_empty(valid.end_time), null_if_empty(valid.work_content),
            valid.condition_code, labels.condition, valid.mood_code, labels.mood, null_if_empty(valid.person_words),
            null_if_empty(valid.achievements), null_if_empty(valid.difficulties),
            null_if_empty(valid.staff_support), null_if_empty(valid.next_note), valid.staff_id, staff_name,
            duplicate_key, id, *valid.expected_updated_at));
        // No changed row means that the WHERE did not match. A second look finds the cause: a
        // record that is still active had another updated_at, otherwise it is gone.
        if (db.changes() == 0) {
          TV_ASSIGN_OR_RETURN(const bool exists, support_record_exists(db, id));
          return std::unexpected(RecordError::of(exists ? RecordErrorKind::Stale : RecordErrorKind::NotFound));
        }

        // Read again for the new updated_at, which the caller needs as the version of its next
        // update.
        TV_ASSIGN_OR_RETURN(SupportRecordDetail new_row, require_active_record(db, id));
        std::string before = support_record_audit_snapshot(old_row);
        std::string after = support_record_audit_snapshot(new_row);
        // Equal snapshots return without an audit entry. The UPDATE has run all the same, so the
        // returned row carries a new updated_at, and a version read earlier no longer matches.
        if (before == after) return Audited<SupportRecordDetail>{std::move(new_row), std::nullopt};
        TV_ASSIGN_OR_RETURN(AuditLogEntry entry, record_entry(db, "support_record.update", "update", new_row,
                                                              "の支援記録を変更しました。", version));
        entry.before_data = std::move(before);
        entry.after_data = std::move(after);
        return Audited<SupportRecordDetail>{std::move(new_row), std::move(entry)};
      });
}

// The archiving of an active record (see support_records.h).
constexpr std::string_view kArchiveSupportRecordSql =
    "UPDATE support_records SET is_archived = 1, archived_at = datetime('now'), "
    "updated_at = strftime('%Y-%m-%d %H:%M:%f', 'now') "
    "WHERE id = ?1 AND is_archived = 0";

// Unlike the update it asks for no version text: that the record is active is the only condition
// on the row. Archiving the same record a second time gives NotFound.
std::expected<void, RecordError> db_archive_support_record(const DataFolderSource& data, std::int64_t id,
                                                           std::string_view reason,
                                                           const CurrentOperator& actor,
                                                           std::string_view version) {
  return audited_write(
      data, &actor, [&](Connection&) { return validate_archive_reason_for<RecordError>(reason); },
      [&](Connection& db, std::string& trimmed_reason) -> std::expected<Audited<void>, RecordError> {
        // Read while the record is still active. After the UPDATE the same query would no longer
        // find it, so the entry and its before_data have to come from this copy.
        TV_ASSIGN_OR_RETURN(const SupportRecordDetail old_row, require_active_record(db, id));
        TV_RETURN_IF_ERROR(run_bound(db, kArchiveSupportRecordSql, id));
        if (db.changes() == 0) return std::unexpected(RecordError::of(RecordErrorKind::NotFound));

        TV_ASSIGN_OR_RETURN(AuditLogEntry entry, record_entry(db, "support_record.archive", "archive", old_row,
                                                              "の支援記録を無効にしました。", version));
        // The UPDATE touches only the archive flag and the times, none of which the snapshot
        // holds, so no after_data is set.
        entry.before_data = support_record_audit_snapshot(old_row);
        // The move works because this callback takes the checked reason by non-const reference.
        entry.reason = std::move(trimmed_reason);
        return Audited<void>{std::move(entry)};
      });
}

// Writes nothing. The input passes the full check first, so one that could not be saved gives the
// message of that check instead of an empty list.
std::expected<std::vector<DuplicateCandidate>, RecordError> db_check_duplicate_support_record(
    const DataFolderSource& data, const SupportRecordInput& input, std::optional<std::int64_t> exclude_id) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(const SupportRecordInput valid, validate_support_record_input(input));
  // The stored keys were built by the same function from checked input, so texts that differ only
  // in their runs of white space meet here. Without `exclude_id` the query gets 0, which excludes
  // nothing, since the ids SQLite assigns by itself start at 1.
  const std::string duplicate_key = build_duplicate_key(valid);

  // The times go in as texts ("" when empty), to meet COALESCE(time, '') of the row.
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db, kSelectDuplicateSupportRecordsSql, exclude_id.value_or(0),
                                               valid.user_id, valid.record_date, valid.attendance_code,
                                               valid.start_time, valid.end_time, valid.staff_id, duplicate_key));
  return collect_rows(stmt, read_candidate);
}

}  // namespace tv
