// The check of the support-record filters (see record_filters.h).
#include "store/record_filters.h"

#include <limits>
#include <utility>

#include "store/dates.h"
#include "base/decimal.h"
#include "base/text.h"
#include "store/try.h"

namespace tv {
namespace {

// The trimmed text, or none when nothing is left of it.
std::optional<std::string> trimmed_filter(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// An optional "+" and one or more ASCII digits, read as an unsigned number not above
// `max`; none for anything else (an empty piece or a sign alone included).
std::optional<std::uint64_t> parse_number(std::string_view piece, std::uint64_t max) {
  return parse_decimal_uint64(piece, DecimalSign::Plus, max);
}

// A month filter: 7 bytes, year and month separated by one "-", a year above 0 that fits
// a signed 32-bit number and a month from 1 to 12.
bool is_valid_month(std::string_view month) {
  if (month.size() != 7) return false;
  const std::size_t dash = month.find('-');
  if (dash == std::string_view::npos || month.find('-', dash + 1) != std::string_view::npos) return false;
  const auto year = parse_number(month.substr(0, dash), std::numeric_limits<std::int32_t>::max());
  const auto number = parse_number(month.substr(dash + 1), std::numeric_limits<std::uint32_t>::max());
  return year && *year > 0 && number && *number >= 1 && *number <= 12;
}

}  // namespace

std::expected<RecordFilters, RecordError> normalize_support_record_filters(const SupportRecordFilters& filters) {
  RecordFilters out;
  out.month = trimmed_filter(filters.month);
  out.record_date = trimmed_filter(filters.record_date);
  out.attendance_code = trimmed_filter(filters.attendance_code);
  if (filters.user_id && *filters.user_id > 0) out.user_id = filters.user_id;

  if (out.month && !is_valid_month(*out.month)) {
    return std::unexpected(RecordError::invalid("対象月を正しい形式で入力してください。"));
  }
  if (out.record_date && !is_valid_date(*out.record_date)) {
    return std::unexpected(RecordError::invalid("記録日を正しい日付で入力してください。"));
  }
  return out;
}

std::expected<FilteredStatement, RecordError> prepare_with_record_filters(Connection& db, std::string_view sql,
                                                                          const SupportRecordFilters& filters) {
  TV_ASSIGN_OR_RETURN(RecordFilters normalized, normalize_support_record_filters(filters));
  TV_ASSIGN_OR_RETURN(Statement statement, prepare_bound(db, sql, normalized.month, normalized.record_date,
                                                         normalized.user_id, normalized.attendance_code));
  return FilteredStatement{std::move(statement), std::move(normalized)};
}

}  // namespace tv
