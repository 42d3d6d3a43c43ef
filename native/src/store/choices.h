// The fixed choice lists (attendance, condition, mood): a list served to the page, and
// the lookup that turns a chosen code into the label stored with a support record. Only
// active options are ever served or found.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/errors.h"
#include "store/sqlite.h"

namespace tv {

// The active options of `category` in ascending sort order. The store is opened first,
// so a database failure wins; then the category must be exactly "attendance",
// "condition" or "mood" (byte for byte, untrimmed), otherwise Invalid.
std::expected<std::vector<ChoiceOption>, RecordError> db_list_choice_options(const DataFolderSource& data,
                                                                            std::string_view category);

// The label of the active option (`category`, `code`), compared exactly; Invalid when
// there is none. Runs on the caller's connection and transaction and writes nothing.
std::expected<std::string, RecordError> find_choice_label(Connection& db, std::string_view category,
                                                          std::string_view code);

// The label of an active option (?1 the category, ?2 the code); exported so that the
// benchmark's bare-SQL floor runs exactly what the store runs.
extern const std::string_view kSelectActiveChoiceLabelSql;

}  // namespace tv
