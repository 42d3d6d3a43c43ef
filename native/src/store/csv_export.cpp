// The CSV export of the support records (see csv_export.h). The file is built in one
// pass: each row is escaped straight into the one buffer that becomes the file, so an
// export costs about the file's size in memory and no copy of it.
#include "store/csv_export.h"

#include <array>
#include <utility>

#include "base/file_name.h"
#include "base/joined_text.h"
#include "store/csv_text.h"
#include "store/database.h"
#include "store/record_filters.h"

namespace tv {
namespace {

constexpr std::size_t kSupportRecordCsvColumnCount = 17;

// The header labels of the CSV file, in column order.
constexpr std::array<std::string_view, kSupportRecordCsvColumnCount> kSupportRecordCsvHeaders = {
    "記録日",     "利用者コード",   "表示名",           "出席区分",         "開始時刻",   "終了時刻",
    "作業内容",   "体調",           "気分",             "本人の発言",       "できたこと", "困難だったこと",
    "職員が行った支援", "次回への申し送り", "記録職員名", "登録日時", "更新日時",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFileNamePrefix = "支援記録_";
constexpr std::string_view kFileNameSuffix = ".csv";

// The 17 columns in file order, each read as text; the nullable ones as "" for NULL.
constexpr std::string_view kExportColumns =
    "SELECT records.record_date, users.user_code, users.display_name, records.attendance_label,"
    " COALESCE(records.start_time, ''), COALESCE(records.end_time, ''),"
    " COALESCE(records.work_content, ''), records.condition_label, records.mood_label,"
    " COALESCE(records.person_words, ''), COALESCE(records.achievements, ''),"
    " COALESCE(records.difficulties, ''), COALESCE(records.staff_support, ''),"
    " COALESCE(records.next_note, ''), records.staff_name_snapshot, records.created_at,"
    " records.updated_at";
constexpr std::string_view kExportOrder =
    " ORDER BY records.record_date DESC, records.updated_at DESC, records.id DESC";
constexpr std::string_view kCountSelect = "SELECT COUNT(*)";

// The local time of this moment as it goes into a default file name.
constexpr std::string_view kFileNameTimeQuery = "SELECT strftime('%Y%m%d_%H%M%S', 'now', 'localtime')";

// "支援記録_" + the sanitised part + ".csv".
std::string support_record_csv_file_name(std::string_view part) {
  std::string name(kFileNamePrefix);
  sanitize_file_name(part, name);
  name.append(kFileNameSuffix);
  return name;
}

// The default file name: the month filter when there is one, else the local time now.
std::expected<std::string, DatabaseError> default_file_name(Connection& db, const RecordFilters& filters) {
  if (filters.month) return support_record_csv_file_name(*filters.month);
  auto statement = db.prepare(kFileNameTimeQuery);
  if (!statement) return std::unexpected(statement.error());
  if (auto row = statement->step_row(); !row) return std::unexpected(row.error());
  auto time = statement->column_text(0);
  if (!time) return std::unexpected(time.error());
  return support_record_csv_file_name(*time);
}

// Builds the export on the caller's connection: the records of the filters, newest record
// date first, every cell read as text; any row that cannot be read fails the whole build,
// and so does a file too large for the memory (OutOfMemory). The default name carries
// the month filter, or else the local time of this moment as read from SQLite (a
// failure of that read fails the build).
std::expected<SupportRecordCsvFile, RecordError> build_support_records_csv(Connection& db,
                                                                           const SupportRecordFilters& filters) {
  auto prepared = prepare_with_record_filters(db, kExportSupportRecordsSql, filters);
  if (!prepared) return std::unexpected(prepared.error());
  Statement& statement = prepared->statement;

  // The byte-order mark, then the header, then each row as it is read.
  constexpr int kLastColumn = static_cast<int>(kSupportRecordCsvColumnCount) - 1;
  ByteBuffer content;
  if (!content.reserve_more(kByteOrderMark.size())) return std::unexpected(RecordError::of(RecordErrorKind::OutOfMemory));
  content.append(kByteOrderMark);
  for (int column = 0; column <= kLastColumn; ++column) {
    if (!append_csv_field(content, kSupportRecordCsvHeaders[column], column == kLastColumn ? kLineEnd : ",")) {
      return std::unexpected(RecordError::of(RecordErrorKind::OutOfMemory));
    }
  }
  std::uint64_t rows = 0;
  for (;;) {
    auto more = statement.step();
    if (!more) return std::unexpected(RecordError::db(more.error()));
    if (!*more) break;
    for (int column = 0; column <= kLastColumn; ++column) {
      auto cell = statement.column_text(column);
      if (!cell) return std::unexpected(RecordError::db(cell.error()));
      if (!append_csv_field(content, *cell, column == kLastColumn ? kLineEnd : ",")) {
        return std::unexpected(RecordError::of(RecordErrorKind::OutOfMemory));
      }
    }
    ++rows;
  }

  auto name = default_file_name(db, prepared->filters);
  if (!name) return std::unexpected(RecordError::db(name.error()));
  return SupportRecordCsvFile{std::move(*name), std::move(content), rows};
}

}  // namespace

constexpr std::string_view kCountSupportRecordsForExportSql = kJoinedText<kCountSelect, kRecordFilterClause>;
constexpr std::string_view kExportSupportRecordsSql = kJoinedText<kExportColumns, kRecordFilterClause, kExportOrder>;

std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters) {
  auto db = open_database(data);
  if (!db) return std::unexpected(RecordError::db(db.error()));
  auto prepared = prepare_with_record_filters(*db, kCountSupportRecordsForExportSql, filters);
  if (!prepared) return std::unexpected(prepared.error());
  Statement& statement = prepared->statement;
  if (auto row = statement.step_row(); !row) return std::unexpected(RecordError::db(row.error()));
  auto count = statement.column_int64(0);
  if (!count) return std::unexpected(RecordError::db(count.error()));
  return *count;
}

std::expected<SupportRecordCsvFile, RecordError> db_export_support_records_csv(const DataFolderSource& data,
                                                                               const SupportRecordFilters& filters) {
  auto db = open_database(data);
  if (!db) return std::unexpected(RecordError::db(db.error()));
  return build_support_records_csv(*db, filters);
}

}  // namespace tv
