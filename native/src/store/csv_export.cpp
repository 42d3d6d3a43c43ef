// The CSV export of the support records (see csv_export.h). The file is built in one
// pass: each row is escaped straight into the one buffer that becomes the file, so an
// export costs about the file's size in memory and no copy of it.
#include "store/csv_export.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

#include "store/database.h"
#include "store/record_filters.h"
#include "base/joined_text.h"
#include "base/utf8.h"

namespace tv {
namespace {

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

// The first block of an export; it then grows by half of itself at a time.
constexpr std::size_t kInitialCapacity = 64 * 1024;

bool needs_quotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// The most bytes a cell of `text` can take: every byte a doubled quote, plus the two
// enclosing quotes.
std::size_t worst_field_size(std::string_view text) { return 2 * text.size() + 2; }

// Writes one cell (see escape_csv_field) through `out.append(std::string_view)`, for the
// std::string helpers and the export's buffer alike.
template <class Out>
void write_csv_field(Out& out, std::string_view text) {
  constexpr std::string_view kQuote = "\"";
  if (!needs_quotes(text)) {
    out.append(text);
    return;
  }
  out.append(kQuote);
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out.append(kQuote);
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out.append(kQuote);
}

// Appends one cell and its separator (a comma, or CR LF after the last cell); false
// when the buffer cannot grow.
bool add_field(ByteBuffer& out, std::string_view cell, std::string_view separator) {
  if (!out.reserve_more(worst_field_size(cell) + separator.size())) return false;
  write_csv_field(out, cell);
  out.append(separator);
  return true;
}

DatabaseError out_of_memory() { return DatabaseError::io("not enough memory for the CSV file"); }

bool is_unsafe_in_file_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX becomes its byte; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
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

// A path from UTF-8 text, and back: the dialog hands out UTF-8, and so does the reply.
std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

constexpr std::string_view kCountSupportRecordsForExportSql = kJoinedText<kCountSelect, kRecordFilterClause>;
constexpr std::string_view kExportSupportRecordsSql = kJoinedText<kExportColumns, kRecordFilterClause, kExportOrder>;

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::reserve_more(std::size_t extra) {
  if (extra <= capacity_ - size_) return true;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (extra > kMax - size_) return false;
  const std::size_t half = capacity_ / 2;
  const std::size_t by_half = capacity_ > kMax - half ? kMax : capacity_ + half;
  const std::size_t capacity = std::max({size_ + extra, by_half, kInitialCapacity});
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

std::string escape_csv_field(std::string_view text) {
  std::string out;
  write_csv_field(out, text);
  return out;
}

std::string format_csv_line(const std::array<std::string_view, kSupportRecordCsvColumnCount>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line.push_back(',');
    write_csv_field(line, cells[i]);
  }
  line.append(kLineEnd);
  return line;
}

void sanitize_file_name(std::string_view text, std::string& out) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = read_utf8(text, pos);
    if (c.well_formed && is_unsafe_in_file_name(c.value)) {
      out.push_back('_');
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
}

std::string support_record_csv_file_name(std::string_view part) {
  std::string name(kFileNamePrefix);
  sanitize_file_name(part, name);
  name.append(kFileNameSuffix);
  return name;
}

std::expected<std::int64_t, RecordError> db_count_support_records_for_export(const Application& app,
                                                                             const SupportRecordFilters& filters) {
  auto db = open_database(app);
  if (!db) return std::unexpected(RecordError::db(db.error()));
  auto normalized = normalize_support_record_filters(filters);
  if (!normalized) return std::unexpected(normalized.error());

  auto statement = db->prepare(kCountSupportRecordsForExportSql);
  if (!statement) return std::unexpected(RecordError::db(statement.error()));
  if (auto bound = bind_record_filters(*statement, *normalized); !bound) {
    return std::unexpected(RecordError::db(bound.error()));
  }
  if (auto row = statement->step_row(); !row) return std::unexpected(RecordError::db(row.error()));
  auto count = statement->column_int64(0);
  if (!count) return std::unexpected(RecordError::db(count.error()));
  return *count;
}

std::expected<SupportRecordCsvFile, RecordError> db_export_support_records_csv(const Application& app,
                                                                               const SupportRecordFilters& filters) {
  auto db = open_database(app);
  if (!db) return std::unexpected(RecordError::db(db.error()));
  return build_support_records_csv(*db, filters);
}

std::expected<SupportRecordCsvFile, RecordError> build_support_records_csv(Connection& db,
                                                                           const SupportRecordFilters& filters) {
  auto normalized = normalize_support_record_filters(filters);
  if (!normalized) return std::unexpected(normalized.error());

  auto statement = db.prepare(kExportSupportRecordsSql);
  if (!statement) return std::unexpected(RecordError::db(statement.error()));
  if (auto bound = bind_record_filters(*statement, *normalized); !bound) {
    return std::unexpected(RecordError::db(bound.error()));
  }

  // The byte-order mark, then the header, then each row as it is read.
  constexpr int kLastColumn = static_cast<int>(kSupportRecordCsvColumnCount) - 1;
  ByteBuffer content;
  if (!content.reserve_more(kByteOrderMark.size())) return std::unexpected(RecordError::db(out_of_memory()));
  content.append(kByteOrderMark);
  for (int column = 0; column <= kLastColumn; ++column) {
    if (!add_field(content, kSupportRecordCsvHeaders[column], column == kLastColumn ? kLineEnd : ",")) {
      return std::unexpected(RecordError::db(out_of_memory()));
    }
  }
  std::uint64_t rows = 0;
  for (;;) {
    auto more = statement->step();
    if (!more) return std::unexpected(RecordError::db(more.error()));
    if (!*more) break;
    for (int column = 0; column <= kLastColumn; ++column) {
      auto cell = statement->column_text(column);
      if (!cell) return std::unexpected(RecordError::db(cell.error()));
      if (!add_field(content, *cell, column == kLastColumn ? kLineEnd : ",")) {
        return std::unexpected(RecordError::db(out_of_memory()));
      }
    }
    ++rows;
  }

  auto name = default_file_name(db, *normalized);
  if (!name) return std::unexpected(RecordError::db(name.error()));
  return SupportRecordCsvFile{std::move(*name), std::move(content), rows};
}

std::optional<std::filesystem::path> file_url_to_path(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !equals_ignoring_ascii_case(url.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string decoded = percent_decode(rest);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return utf8_path(decoded);
}

std::optional<std::filesystem::path> dialog_answer_path(const DialogAnswer& answer) {
  switch (answer.kind) {
    case DialogAnswer::Kind::Dismissed: return std::nullopt;
    case DialogAnswer::Kind::Path:
      // An empty text names no file, and one with a NUL byte would be cut short at it
      // by the system and name another file.
      if (answer.text.empty() || answer.text.find('\0') != std::string::npos) return std::nullopt;
      return utf8_path(answer.text);
    case DialogAnswer::Kind::Uri: return file_url_to_path(answer.text);
  }
  return std::nullopt;
}

bool write_file_contents(const std::filesystem::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  return !file.fail();
}

std::string written_file_name(const std::filesystem::path& path, std::string_view fallback) {
  const std::string text = path_text(path.filename());
  if (text.empty() || text == "." || text == ".." || !is_well_formed_utf8(text)) return std::string(fallback);
  return text;
}

}  // namespace tv
