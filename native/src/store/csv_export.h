// The CSV export of the support records: how many records an export would write, the
// building of the whole file in memory, and the rules around it: the cell and line
// format, the default file name, the local path behind a save dialog's answer and the
// write of the finished file. The count and the export select exactly the records of
// the record list's filters.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/errors.h"
#include "store/sqlite.h"
#include "commands/application.h"
#include "commands/arguments.h"

namespace tv {

inline constexpr std::size_t kSupportRecordCsvColumnCount = 17;

// The header labels of the CSV file, in column order.
inline constexpr std::array<std::string_view, kSupportRecordCsvColumnCount> kSupportRecordCsvHeaders = {
    "記録日",     "利用者コード",   "表示名",           "出席区分",         "開始時刻",   "終了時刻",
    "作業内容",   "体調",           "気分",             "本人の発言",       "できたこと", "困難だったこと",
    "職員が行った支援", "次回への申し送り", "記録職員名", "登録日時", "更新日時",
};

// Bytes built up by appending, in one block that grows with realloc: the allocator moves
// a large block by remapping its pages rather than copying them, so a file of any size
// is built in about its own size of memory and without copies.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Makes room for `extra` more bytes, growing by at least half the block; false (and
  // nothing changed) when the memory cannot be had.
  bool reserve_more(std::size_t extra);

  // Appends within the room that reserve_more made: the caller reserves first.
  void append(std::string_view bytes);

  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One finished export, ready to be written: the name the save dialog proposes, the
// complete file bytes (byte-order mark, header, one line per record) and the number of
// record lines in it.
struct SupportRecordCsvFile {
  std::string default_file_name;
  ByteBuffer content;
  std::uint64_t row_count = 0;
};

// The number of active records the filters select. Opens its own connection first (so an
// invalid filter still leaves an initialised database) and closes it before returning.
// An invalid filter is Invalid with the filter's message; any other failure is Database.
std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const Application& app,
                                                                             const SupportRecordFilters& filters);

// Opens its own connection, builds the export on it and closes it before returning,
// whatever the outcome.
std::expected<SupportRecordCsvFile, RecordError> db_export_support_records_csv(const Application& app,
                                                                               const SupportRecordFilters& filters);

// Builds the export on the caller's connection: the records of the filters, newest record
// date first, every cell read as text; any row that cannot be read fails the whole build,
// and so does a file too large for the memory (a Database failure, like a read failure).
// The default name carries the month filter, or else the local time of this moment as
// read from SQLite (a failure of that read fails the build).
std::expected<SupportRecordCsvFile, RecordError> build_support_records_csv(Connection& db,
                                                                           const SupportRecordFilters& filters);

// One cell: a text holding a comma, a double quote, CR or LF goes in double quotes with
// every quote doubled; any other text goes unchanged. Nothing is trimmed and line breaks
// stay exactly as they are.
std::string escape_csv_field(std::string_view text);

// The cells escaped, joined with commas, ending in CR LF.
std::string format_csv_line(const std::array<std::string_view, kSupportRecordCsvColumnCount>& cells);

// Appends `text` to `out` with `"*/:<>?\|`, the characters below U+0020 and those from
// U+007F to U+009F replaced by '_'. Nothing is trimmed or shortened; bytes that are not
// valid UTF-8 are passed on unchanged.
void sanitize_file_name(std::string_view text, std::string& out);

// "支援記録_" + the sanitised part + ".csv".
std::string support_record_csv_file_name(std::string_view part);

// The local path of a `file` URL whose host is empty or "localhost" (compared without
// regard to case), its path percent-decoded and its query and fragment left out; none
// for any other URL, a URL without an absolute path, or one that decodes to a NUL byte.
std::optional<std::filesystem::path> file_url_to_path(std::string_view url);

// The local path a dialog answered: the path as given, or the path of a usable file URL.
// None when the dialog was dismissed or the location is no local file (an empty path,
// or one holding a NUL byte, included).
std::optional<std::filesystem::path> dialog_answer_path(const DialogAnswer& answer);

// Creates the file, or empties an existing one, and writes `content` in full, with no
// temporary file. False when the file cannot be opened, written or closed; a write that
// fails part-way leaves what was written.
bool write_file_contents(const std::filesystem::path& path, std::string_view content);

// The last component of `path` when it is a file name that is valid UTF-8; `fallback`
// otherwise.
std::string written_file_name(const std::filesystem::path& path, std::string_view fallback);

// The count and the rows of an export with the four filters of kRecordFilterClause,
// exported so that the benchmark's floors (bare SQL and the sqlite3 tool) run exactly
// what the store runs.
extern const std::string_view kCountSupportRecordsForExportSql;
extern const std::string_view kExportSupportRecordsSql;

}  // namespace tv
