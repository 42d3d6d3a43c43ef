// The CSV export of the support records (see csv_export.h). Each row is escaped straight
// from SQLite's row into one reused buffer, which is handed out as a piece whenever it
// holds kPieceBytes: an export costs that buffer (and SQLite's own cache) in memory,
// whatever its size, and no copy of any cell.
#include "store/csv_export.h"

#include <array>
#include <utility>

#include "base/byte_buffer.h"
#include "base/file_name.h"
#include "base/joined_text.h"
#include "store/csv_text.h"
#include "store/database.h"
#include "store/record_filters.h"
#include "store/try.h"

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
constexpr std::string_view kAnySelect = "SELECT 1";
// No index serves the filters, so the check scans until its first match: from the newest
// row back, where the records of a recent month (what is exported most) lie, rather than
// from the oldest.
constexpr std::string_view kNewestFirstOnly = " ORDER BY records.id DESC LIMIT 1";

// A piece is handed out once it holds this much: large enough that writing it costs one
// system call per few hundred rows, small enough to stay in the processor's caches.
constexpr std::size_t kPieceBytes = 256 * 1024;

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
  TV_ASSIGN_OR_RETURN(const std::string time, query_text(db, kFileNameTimeQuery));
  return support_record_csv_file_name(time);
}

// Appends the 17 cells of a line (`cell(column)` each) and CR LF; false when the buffer
// cannot grow.
template <class Cell>
bool append_csv_line(ByteBuffer& out, Cell cell) {
  constexpr int kLastColumn = static_cast<int>(kSupportRecordCsvColumnCount) - 1;
  for (int column = 0; column <= kLastColumn; ++column) {
    if (!append_csv_field(out, cell(column), column == kLastColumn ? kLineEnd : ",")) return false;
  }
  return true;
}

}  // namespace

constexpr std::string_view kCountSupportRecordsForExportSql = kJoinedText<kCountSelect, kRecordFilterClause>;
constexpr std::string_view kAnySupportRecordForExportSql = kJoinedText<kAnySelect, kRecordFilterClause, kNewestFirstOnly>;
constexpr std::string_view kExportSupportRecordsSql = kJoinedText<kExportColumns, kRecordFilterClause, kExportOrder>;

std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(auto prepared, prepare_with_record_filters(db, kCountSupportRecordsForExportSql, filters));
  TV_RETURN_IF_ERROR(prepared.statement.step_row());
  return prepared.statement.column_int64(0);
}

std::expected<SupportRecordCsvPlan, RecordError> db_plan_support_records_csv(const DataFolderSource& data,
                                                                             const SupportRecordFilters& filters) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(auto prepared, prepare_with_record_filters(db, kAnySupportRecordForExportSql, filters));
  TV_ASSIGN_OR_RETURN(const bool has_records, prepared.statement.step());
  TV_ASSIGN_OR_RETURN(std::string name, default_file_name(db, prepared.filters));
  return SupportRecordCsvPlan{std::move(name), has_records};
}

// The connection comes before the statement, so the statement is finalised first.
struct SupportRecordCsvReader::State {
  Connection db;
  Statement statement;
  ByteBuffer piece;
  std::uint64_t rows = 0;
  bool header_given = false;
  bool done = false;
};

SupportRecordCsvReader::SupportRecordCsvReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
SupportRecordCsvReader::SupportRecordCsvReader(SupportRecordCsvReader&&) noexcept = default;
SupportRecordCsvReader& SupportRecordCsvReader::operator=(SupportRecordCsvReader&&) noexcept = default;
SupportRecordCsvReader::~SupportRecordCsvReader() = default;

std::expected<SupportRecordCsvReader, RecordError> SupportRecordCsvReader::open(const DataFolderSource& data,
                                                                               const SupportRecordFilters& filters) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  TV_ASSIGN_OR_RETURN(auto prepared, prepare_with_record_filters(db, kExportSupportRecordsSql, filters));
  return SupportRecordCsvReader(
      std::make_unique<State>(State{std::move(db), std::move(prepared.statement), ByteBuffer{}, 0, false, false}));
}

std::expected<std::string_view, RecordError> SupportRecordCsvReader::next() {
  State& s = *state_;
  s.piece.clear();
  const auto out_of_memory = [] { return std::unexpected(RecordError::of(RecordErrorKind::OutOfMemory)); };
  if (!s.header_given) {
    if (!s.piece.reserve_more(kByteOrderMark.size())) return out_of_memory();
    s.piece.append(kByteOrderMark);
    if (!append_csv_line(s.piece, [](int column) { return kSupportRecordCsvHeaders[column]; })) return out_of_memory();
    s.header_given = true;
  }
  while (!s.done && s.piece.size() < kPieceBytes) {
    TV_ASSIGN_OR_RETURN(const bool more, s.statement.step());
    if (!more) {
      s.done = true;
      break;
    }
    // Each cell is a view into SQLite's row, read once and escaped into the piece.
    std::expected<void, DatabaseError> unreadable;
    const bool appended = append_csv_line(s.piece, [&](int column) -> std::string_view {
      auto cell = s.statement.column_text_view(column);
      if (cell) return *cell;
      if (unreadable) unreadable = std::unexpected(cell.error());
      return {};
    });
    TV_RETURN_IF_ERROR(unreadable);
    if (!appended) return out_of_memory();
    ++s.rows;
  }
  return s.piece.view();
}

std::uint64_t SupportRecordCsvReader::row_count() const { return state_->rows; }

}  // namespace tv
