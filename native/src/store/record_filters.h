// The filters of the support-record list, shared by the list, the export count and the
// CSV export, so that all three select exactly the same records.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/argument_records.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The filters after trimming and checking; none = no filter.
struct RecordFilters {
  std::optional<std::string> month;
  std::optional<std::string> record_date;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> attendance_code;
};

// Trims the texts (an empty text is no filter), keeps a user id only above 0, and checks
// the month, then the record date. Invalid carries the first failing check's message.
std::expected<RecordFilters, RecordError> normalize_support_record_filters(const SupportRecordFilters& filters);

// The FROM and WHERE text of the filter clause: support_records AS records joined with
// users, active records only, with ?1 month, ?2 record date, ?3 user id and
// ?4 attendance code, each NULL when its filter is absent.
inline constexpr std::string_view kRecordFilterClause =
    " FROM support_records AS records JOIN users ON users.id = records.user_id"
    " WHERE records.is_archived = 0"
    " AND (?1 IS NULL OR substr(records.record_date, 1, 7) = ?1)"
    " AND (?2 IS NULL OR records.record_date = ?2)"
    " AND (?3 IS NULL OR records.user_id = ?3)"
    " AND (?4 IS NULL OR records.attendance_code = ?4)";

// A statement built with kRecordFilterClause, prepared with its filters bound, and the
// filters as checked (the export names its file after the trimmed month).
struct FilteredStatement {
  Statement statement;
  RecordFilters filters;
};

// Prepares `sql`, a statement built with kRecordFilterClause, on `db` with the filters
// checked (normalize_support_record_filters) and bound to ?1..?4. Invalid when a filter
// fails its check (nothing is prepared then); a Database failure when the statement
// cannot be prepared or bound.
std::expected<FilteredStatement, RecordError> prepare_with_record_filters(Connection& db, std::string_view sql,
                                                                          const SupportRecordFilters& filters);

}  // namespace tv
