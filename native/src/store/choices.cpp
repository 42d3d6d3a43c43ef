// The choice lists (see choices.h).
#include "store/choices.h"

#include <utility>

#include "store/database.h"
#include "store/try.h"

namespace tv {

namespace {

// The tests compare this text and the next one literally, so a new wording has to be changed there
// too.
constexpr std::string_view kCategoryMessage = "選択肢の種類を確認してください。";
constexpr std::string_view kChoiceMessage = "選択肢を確認してください。";

// Compares whole strings, so "Attendance" and "attendance " are both unknown. A new list has to be
// named here as well, or it is refused even when its rows exist.
bool is_known_category(std::string_view category) {
  return category == "attendance" || category == "condition" || category == "mood";
}

// Reads the current row of the list query.
std::expected<ChoiceOption, DatabaseError> read_option(const Statement& row) {
  ChoiceOption option;
  // The positions follow the SELECT in db_list_choice_options: 0 to 2 are the texts, 3 is the sort
  // order.
  TV_RETURN_IF_ERROR(read_text_columns(row, 0, {&option.category, &option.code, &option.label}));
  TV_ASSIGN_OR_RETURN(option.sort_order, row.column_int64(3));
  return option;
}

}  // namespace

std::expected<std::vector<ChoiceOption>, RecordError> db_list_choice_options(const DataFolderSource& data,
                                                                            std::string_view category) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // Without this check an unknown category would simply match no rows and come back as an empty
  // list instead of an error.
  if (!is_known_category(category)) return std::unexpected(RecordError::invalid(std::string(kCategoryMessage)));
  TV_ASSIGN_OR_RETURN(auto stmt, prepare_bound(db,
                                               "SELECT category, code, label, sort_order FROM choice_options "
                                               "WHERE category = ?1 AND is_active = 1 ORDER BY sort_order",
                                               category));
  return collect_rows(stmt, read_option);
}

// The label of an active option (see choices.h).
constexpr std::string_view kSelectActiveChoiceLabelSql =
    "SELECT label FROM choice_options "
    "WHERE category = ?1 AND code = ?2 AND is_active = 1";

std::expected<std::string, RecordError> find_choice_label(Connection& db, std::string_view category,
                                                          std::string_view code) {
  // A failing query returns here as a database error; an empty row means that the query ran and
  // found no active option, which is the caller's invalid input.
  TV_ASSIGN_OR_RETURN(const auto row, query_row(db, kSelectActiveChoiceLabelSql, category, code));
  if (!row) return std::unexpected(RecordError::invalid(std::string(kChoiceMessage)));
  return row->column_text(0);
}

}  // namespace tv
