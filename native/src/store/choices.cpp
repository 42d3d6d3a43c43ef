// The choice lists (see choices.h).
#include "store/choices.h"

#include <utility>

#include "store/database.h"

namespace tv {

namespace {

constexpr std::string_view kCategoryMessage = "選択肢の種類を確認してください。";
constexpr std::string_view kChoiceMessage = "選択肢を確認してください。";

bool is_known_category(std::string_view category) {
  return category == "attendance" || category == "condition" || category == "mood";
}

// Reads the current row of the list query.
std::expected<ChoiceOption, DatabaseError> read_option(const Statement& row) {
  ChoiceOption option;
  const std::pair<int, std::string*> texts[] = {
      {0, &option.category}, {1, &option.code}, {2, &option.label}};
  for (const auto& [column, field] : texts) {
    auto text = row.column_text(column);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto sort_order = row.column_int64(3);
  if (!sort_order) return std::unexpected(sort_order.error());
  option.sort_order = *sort_order;
  return option;
}

}  // namespace

std::expected<std::vector<ChoiceOption>, RecordError> db_list_choice_options(const DataFolderSource& data,
                                                                            std::string_view category) {
  auto db = open_database(data);
  if (!db) return std::unexpected(RecordError::db(std::move(db.error())));
  if (!is_known_category(category)) {
    return std::unexpected(RecordError::invalid(std::string(kCategoryMessage)));
  }

  auto stmt = prepare_bound(*db,
                            "SELECT category, code, label, sort_order FROM choice_options "
                            "WHERE category = ?1 AND is_active = 1 ORDER BY sort_order",
                            category);
  if (!stmt) return std::unexpected(RecordError::db(std::move(stmt.error())));
  std::vector<ChoiceOption> options;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(RecordError::db(std::move(row.error())));
    if (!*row) break;
    auto option = read_option(*stmt);
    if (!option) return std::unexpected(RecordError::db(std::move(option.error())));
    options.push_back(std::move(*option));
  }
  return options;
}

// The label of an active option (see choices.h).
constexpr std::string_view kSelectActiveChoiceLabelSql =
    "SELECT label FROM choice_options "
    "WHERE category = ?1 AND code = ?2 AND is_active = 1";

std::expected<std::string, RecordError> find_choice_label(Connection& db, std::string_view category,
                                                          std::string_view code) {
  auto stmt = prepare_bound(db, kSelectActiveChoiceLabelSql, category, code);
  if (!stmt) return std::unexpected(RecordError::db(std::move(stmt.error())));
  auto row = stmt->step();
  if (!row) return std::unexpected(RecordError::db(std::move(row.error())));
  if (!*row) return std::unexpected(RecordError::invalid(std::string(kChoiceMessage)));
  auto label = stmt->column_text(0);
  if (!label) return std::unexpected(RecordError::db(std::move(label.error())));
  return std::move(*label);
}

}  // namespace tv
