// The support records (支援記録): the bodies of the six record commands (list, get,
// create, update, archive, duplicate check) and the pieces they share: the read of one
// active record, the audit snapshot of a record, and the staff name kept by an update.
//
// Every body opens its own connection with open_database before it looks at its
// arguments, and closes it before it returns. The three changes write their row and
// their audit entry in one BEGIN IMMEDIATE transaction, so both are kept or neither.
// Records are never deleted: an archived record is, for everything here, a record that
// does not exist. An update succeeds only while the row still carries the updated_at
// text that the editor loaded (optimistic check); otherwise it is Stale.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/argument_records.h"
#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// ---- Operations called by the commands. ----

// The active records that pass the filters (records of archived users included), newest
// record date first, then latest update, then highest id. Invalid for a wrong month or
// date filter.
std::expected<std::vector<SupportRecordSummary>, RecordError> db_list_support_records(
    const DataFolderSource& data, const SupportRecordFilters& filters);

// The same records in the same order, handed to `each` one at a time as they are read,
// so that a long list need never be held whole. The record handed is valid only during
// the call (the next row is read into it). On an error no further row is handed.
std::expected<void, RecordError> db_each_support_record_summary(
    const DataFolderSource& data, const SupportRecordFilters& filters,
    const std::function<void(const SupportRecordSummary&)>& each);

// The active record with this id; NotFound for an unknown or archived one.
std::expected<SupportRecordDetail, RecordError> db_get_support_record(const DataFolderSource& data, std::int64_t id);

// Checks and stores a new record with the current labels and staff name, and writes
// "support_record.create" with `actor`; returns the row as stored.
std::expected<SupportRecordDetail, RecordError> db_create_support_record(const DataFolderSource& data,
                                                                         const SupportRecordInput& input,
                                                                         const CurrentOperator& actor,
                                                                         std::string_view version);

// Rewrites the active record `id` while its updated_at still equals the input's
// expectedUpdatedAt (exactly, untrimmed): NotFound for no active record, then Invalid
// when expectedUpdatedAt is absent, Stale when the row has changed since. The labels are
// read again; the stored staff name stays while the staff id stays. updated_at always
// moves; "support_record.update" is written only when the snapshot text changed.
// Returns the row as stored.
std::expected<SupportRecordDetail, RecordError> db_update_support_record(const DataFolderSource& data, std::int64_t id,
                                                                         const SupportRecordInput& input,
                                                                         const CurrentOperator& actor,
                                                                         std::string_view version);

// Archives the active record `id` for good and writes "support_record.archive" with the
// trimmed reason, which is kept nowhere else. The reason is checked before the
// transaction; an unknown or already archived record is NotFound.
std::expected<void, RecordError> db_archive_support_record(const DataFolderSource& data, std::int64_t id,
                                                           std::string_view reason,
                                                           const CurrentOperator& actor,
                                                           std::string_view version);

// The active records, other than `exclude_id`, of the same user, date, attendance code,
// start and end time (NULL equal to ""), staff member and duplicate key as the checked
// input, latest update first. Advisory only: reads, writes nothing, looks nothing up.
std::expected<std::vector<DuplicateCandidate>, RecordError> db_check_duplicate_support_record(
    const DataFolderSource& data, const SupportRecordInput& input, std::optional<std::int64_t> exclude_id);

// ---- Helpers on an open connection, inside the caller's transaction where there is one. ----

// The active record with this id, NULL texts read as ""; none when there is no such row.
std::expected<std::optional<SupportRecordDetail>, RecordError> find_active_support_record(Connection& db,
                                                                                          std::int64_t id);

// The audit snapshot of a record: compact JSON of thirteen strings (codes, not labels;
// no ids, no timestamps) keyed by Japanese labels in UTF-8 byte order.
std::string support_record_audit_snapshot(const SupportRecordDetail& record);

// The statement texts of the record operations, exported so that the benchmark's bare-SQL
// floor runs exactly what the store runs. The read of one active record by id (?1); the
// list with the four filters of kRecordFilterClause, newest first; the active records
// that look like a duplicate (?1 the record left out, ?2..?8 the compared fields); the
// staff member stored with an active record (?1); the update (?1..?19 the fields, ?20
// the id, ?21 the updated_at the editor loaded); the archiving of an active record (?1).
extern const std::string_view kSelectActiveSupportRecordSql;
extern const std::string_view kListSupportRecordsSql;
extern const std::string_view kSelectDuplicateSupportRecordsSql;
extern const std::string_view kSelectStoredStaffSql;
extern const std::string_view kUpdateSupportRecordSql;
extern const std::string_view kArchiveSupportRecordSql;

}  // namespace tv
