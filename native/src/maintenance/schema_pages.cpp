// The schema table read from a database file's pages (see schema_pages.h).
#include "maintenance/schema_pages.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "maintenance/backup_format.h"
#include "store/try.h"

namespace tv {
namespace {

constexpr std::size_t kFileHeaderSize = 100;
constexpr unsigned char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr std::size_t kPageSizeOffset = 16;
constexpr std::size_t kReservedOffset = 20;
constexpr std::size_t kPayloadFractionsOffset = 21;
constexpr std::size_t kWriteVersionOffset = 18;
constexpr std::size_t kReadVersionOffset = 19;
constexpr std::size_t kSchemaFormatOffset = 44;
constexpr std::size_t kTextEncodingOffset = 56;
constexpr std::uint32_t kUtf8Encoding = 1;
constexpr std::uint32_t kSmallestUsableSize = 480;
// Deeper than any schema table a sound file of at most 2^32 pages can have.
constexpr int kDeepestTree = 20;
// SQLite reads a table cell's payload size as a 32-bit value and never writes one
// larger than its length limit; a larger one is no record of SQLite's.
constexpr std::uint64_t kLargestPayload = 0x7fffffff;
constexpr unsigned char kInteriorTablePage = 0x05;
constexpr unsigned char kLeafTablePage = 0x0D;
constexpr std::size_t kSchemaColumns = 5;
constexpr std::size_t kRootpageColumn = 3;

std::uint32_t big_endian16(const unsigned char* at) { return (std::uint32_t{at[0]} << 8) | at[1]; }

std::uint32_t big_endian32(const unsigned char* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Reads `size` bytes from `offset` of the file open on `descriptor` into `into`; false
// when the file ends first. A failed read is Io.
std::expected<bool, BackupError> read_at(int descriptor, std::uint64_t offset, unsigned char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(descriptor, into + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(backup_io_error(last_error()));
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

struct Varint {
  std::uint64_t value = 0;
  std::size_t length = 0;
};

// SQLite's varint at `at`: one to nine bytes, seven bits each and all eight of the
// ninth. None when it would run past the `available` bytes.
std::optional<Varint> read_varint(const unsigned char* at, std::size_t available) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (i >= available) return std::nullopt;
    if (i == 8) return Varint{(value << 8) | at[i], 9};
    value = (value << 7) | (at[i] & 0x7f);
    if ((at[i] & 0x80) == 0) return Varint{value, i + 1};
  }
  return std::nullopt;
}

// The number of bytes a value of serial type `type` takes; none for the reserved types.
std::optional<std::uint64_t> serial_size(std::uint64_t type) {
  static constexpr std::uint64_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
  if (type < 10) return kFixed[type];
  if (type < 12) return std::nullopt;
  return (type - 12) / 2;
}

// A text column of the schema table: NULL or text, nothing else.
std::expected<std::optional<std::string>, BackupError> text_column(std::uint64_t type, std::string_view value) {
  if (type == 0) return std::nullopt;
  if (type >= 13 && type % 2 == 1) return std::string(value);
  return not_a_backup();
}

// The integer of serial types 1 to 6, 8 and 9; none for any other value.
std::optional<std::int64_t> integer_column(std::uint64_t type, std::string_view value) {
  if (type == 8) return 0;
  if (type == 9) return 1;
  if (type < 1 || type > 6) return std::nullopt;
  // Big-endian two's complement, sign-extended from the first byte.
  std::uint64_t bits = static_cast<signed char>(value[0]) < 0 ? ~std::uint64_t{0} : 0;
  for (char byte : value) bits = (bits << 8) | static_cast<unsigned char>(byte);
  return static_cast<std::int64_t>(bits);
}

// One record of the schema table: its first five columns. Every column's value must lie
// inside the payload, as must the header; columns past the fifth are read past, not kept.
std::expected<SchemaRow, BackupError> decode_schema_record(std::string_view payload) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  const auto header_size = read_varint(bytes, payload.size());
  if (!header_size || header_size->value < header_size->length || header_size->value > payload.size()) {
    return not_a_backup();
  }
  const std::size_t header_end = header_size->value;
  std::size_t in_header = header_size->length;
  std::size_t in_body = header_end;
  std::size_t column = 0;
  SchemaRow row;
  std::optional<std::string>* const texts[kSchemaColumns] = {&row.type, &row.name, &row.tbl_name, nullptr, &row.sql};
  while (in_header < header_end) {
    const auto type = read_varint(bytes + in_header, header_end - in_header);
    if (!type) return not_a_backup();
    in_header += type->length;
    const auto size = serial_size(type->value);
    if (!size || *size > payload.size() - in_body) return not_a_backup();
    const std::string_view value = payload.substr(in_body, *size);
    in_body += *size;
    if (column == kRootpageColumn) {
      row.rootpage = integer_column(type->value, value);
    } else if (column < kSchemaColumns) {
      TV_ASSIGN_OR_RETURN(*texts[column], text_column(type->value, value));
    }
    ++column;
  }
  if (column < kSchemaColumns) return not_a_backup();
  return row;
}

// One walk over the schema tree of one file. Every page it reads is remembered, so that
// no page is read twice and no cycle is followed.
class SchemaTreeReader {
 public:
  explicit SchemaTreeReader(int descriptor) : descriptor_(descriptor) {}

  std::expected<void, BackupError> read(const SchemaRowVisitor& visit) {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return std::unexpected(backup_io_error(last_error()));
    if (info.st_size < static_cast<off_t>(kFileHeaderSize)) return not_a_backup();
    unsigned char header[kFileHeaderSize];
    TV_RETURN_IF_ERROR(read_whole(0, header, sizeof header));
    TV_RETURN_IF_ERROR(take_layout(header, static_cast<std::uint64_t>(info.st_size)));
    return walk(1, 1, visit);
  }

 private:
  // The page size, the usable size and the number of whole pages, from the file header.
  // The payload fractions must be SQLite's fixed ones, which the local size formulas
  // assume; text must be what SQLite reads as UTF-8 (encoding 0 or 1 in its two bits).
  std::expected<void, BackupError> take_layout(const unsigned char* header, std::uint64_t file_size) {
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return not_a_backup();
    const std::uint32_t stored = big_endian16(header + kPageSizeOffset);
    page_size_ = stored == 1 ? 65536 : stored;
    if (page_size_ < 512 || page_size_ > 65536 || (page_size_ & (page_size_ - 1)) != 0) return not_a_backup();
    usable_ = page_size_ - header[kReservedOffset];
    if (usable_ < kSmallestUsableSize) return not_a_backup();
    const unsigned char* fractions = header + kPayloadFractionsOffset;
    if (fractions[0] != 64 || fractions[1] != 32 || fractions[2] != 32) return not_a_backup();
    if ((big_endian32(header + kTextEncodingOffset) & 3) > 1) return not_a_backup();
    page_count_ = file_size / page_size_;
    return {};
  }

  // `size` bytes from `offset`; a file that ends first (cut while read, shorter than fstat
  // said) is not-a-backup.
  std::expected<void, BackupError> read_whole(std::uint64_t offset, unsigned char* into, std::size_t size) {
    TV_ASSIGN_OR_RETURN(const bool whole, read_at(descriptor_, offset, into, size));
    if (!whole) return not_a_backup();
    return {};
  }

  // Page `number` whole, once: 0, a page past the file's last whole page, or a page read
  // before is not-a-backup.
  std::expected<std::vector<unsigned char>, BackupError> load_page(std::uint64_t number) {
    if (number == 0 || number > page_count_ || !visited_.insert(number).second) return not_a_backup();
    std::vector<unsigned char> page(page_size_);
    TV_RETURN_IF_ERROR(read_whole((number - 1) * page_size_, page.data(), page.size()));
    return page;
  }

  // The subtree rooted at page `number`, `depth` levels below the root (1 for the root),
  // its rows handed to `visit` in rowid order.
  std::expected<void, BackupError> walk(std::uint64_t number, int depth, const SchemaRowVisitor& visit) {
    if (depth > kDeepestTree) return not_a_backup();
    TV_ASSIGN_OR_RETURN(const auto page, load_page(number));
    const std::size_t header = number == 1 ? kFileHeaderSize : 0;
    const unsigned char kind = page[header];
    if (kind != kInteriorTablePage && kind != kLeafTablePage) return not_a_backup();
    const bool interior = kind == kInteriorTablePage;
    const std::size_t pointers = header + (interior ? 12 : 8);
    const std::size_t cells = big_endian16(page.data() + header + 3);
    const std::size_t first_cell = pointers + 2 * cells;
    if (first_cell > usable_) return not_a_backup();
    for (std::size_t i = 0; i < cells; ++i) {
      const std::size_t cell = big_endian16(page.data() + pointers + 2 * i);
      if (cell < first_cell || cell >= usable_) return not_a_backup();
      if (interior) {
        // A left child and the rowid that bounds it.
        if (usable_ - cell < 4 || !read_varint(page.data() + cell + 4, usable_ - cell - 4)) return not_a_backup();
        TV_RETURN_IF_ERROR(walk(big_endian32(page.data() + cell), depth + 1, visit));
      } else {
        TV_ASSIGN_OR_RETURN(const std::string payload, leaf_payload(page, cell));
        TV_ASSIGN_OR_RETURN(const SchemaRow row, decode_schema_record(payload));
        TV_RETURN_IF_ERROR(visit(row));
      }
    }
    if (interior) return walk(big_endian32(page.data() + header + 8), depth + 1, visit);
    return {};
  }

  // The whole payload of the leaf cell at `cell`: its local part, then its overflow
  // chain when the payload is larger than a cell may hold (SQLite's local size rule).
  std::expected<std::string, BackupError> leaf_payload(const std::vector<unsigned char>& page, std::size_t cell) {
    const std::size_t room = usable_ - cell;
    const auto size = read_varint(page.data() + cell, room);
    if (!size) return not_a_backup();
    const auto rowid = read_varint(page.data() + cell + size->length, room - size->length);
    if (!rowid || size->value > kLargestPayload) return not_a_backup();
    const std::size_t start = cell + size->length + rowid->length;
    const std::uint64_t payload_size = size->value;
    const std::uint64_t most_local = usable_ - 35;
    std::uint64_t local = payload_size;
    if (payload_size > most_local) {
      const std::uint64_t least_local = (usable_ - 12) * 32 / 255 - 23;
      const std::uint64_t surplus = least_local + (payload_size - least_local) % (usable_ - 4);
      local = surplus <= most_local ? surplus : least_local;
    }
    const bool overflows = local < payload_size;
    if (local + (overflows ? 4 : 0) > usable_ - start) return not_a_backup();
    std::string payload(reinterpret_cast<const char*>(page.data() + start), local);
    if (!overflows) return payload;
    TV_RETURN_IF_ERROR(append_overflow(big_endian32(page.data() + start + local), payload_size - local, payload));
    return payload;
  }

  // Appends `remaining` bytes from the overflow chain that starts at page `next`. The
  // chain must end exactly where the payload does: a zero pointer before, or any
  // pointer after, is not-a-backup.
  std::expected<void, BackupError> append_overflow(std::uint64_t next, std::uint64_t remaining, std::string& payload) {
    const std::uint64_t per_page = usable_ - 4;
    if ((remaining + per_page - 1) / per_page > page_count_) return not_a_backup();
    payload.reserve(payload.size() + remaining);
    while (remaining > 0) {
      TV_ASSIGN_OR_RETURN(const auto page, load_page(next));
      const std::size_t take = remaining < per_page ? remaining : per_page;
      payload.append(reinterpret_cast<const char*>(page.data() + 4), take);
      remaining -= take;
      next = big_endian32(page.data());
    }
    if (next != 0) return not_a_backup();
    return {};
  }

  int descriptor_;
  std::uint32_t page_size_ = 0;
  std::uint32_t usable_ = 0;
  std::uint64_t page_count_ = 0;
  std::unordered_set<std::uint64_t> visited_;
};

bool names_statistics_table(const std::optional<std::string>& text) {
  return text && ascii_lower(*text).find("sqlite_stat") != std::string::npos;
}

}  // namespace

std::expected<bool, BackupError> begins_as_sqlite_file(int descriptor) {
  unsigned char start[sizeof kMagic];
  TV_ASSIGN_OR_RETURN(const bool whole, read_at(descriptor, 0, start, sizeof start));
  return whole && std::memcmp(start, kMagic, sizeof kMagic) == 0;
}

std::expected<void, BackupError> require_program_header(int descriptor) {
  unsigned char header[kFileHeaderSize];
  TV_ASSIGN_OR_RETURN(const bool whole, read_at(descriptor, 0, header, sizeof header));
  if (!whole) return not_a_backup();
  for (const std::size_t offset : {kWriteVersionOffset, kReadVersionOffset}) {
    if (header[offset] != 1 && header[offset] != 2) return not_a_backup();
  }
  const std::uint32_t format = big_endian32(header + kSchemaFormatOffset);
  if (format < 1 || format > 4 || big_endian32(header + kTextEncodingOffset) != kUtf8Encoding) return not_a_backup();
  return {};
}

std::expected<void, BackupError> visit_schema_rows(int descriptor, const SchemaRowVisitor& visit) {
  return SchemaTreeReader(descriptor).read(visit);
}

std::expected<void, BackupError> require_no_statistics_tables(int descriptor) {
  return visit_schema_rows(descriptor, [](const SchemaRow& row) -> std::expected<void, BackupError> {
    if (names_statistics_table(row.name) || names_statistics_table(row.tbl_name) || names_statistics_table(row.sql)) {
      return not_a_backup();
    }
    return {};
  });
}

}  // namespace tv
