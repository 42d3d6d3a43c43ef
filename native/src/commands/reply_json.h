// The JSON form of the reply records (base/reply_records.h, whose fields are declared in
// the order their keys are written): write_json writes every key, an absent optional
// value as null and an empty text as "", straight into the text of the reply, and
// reply_text gives that compact UTF-8 text, handed to the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "base/reply_records.h"
#include "store/database.h"

namespace tv {

// Each record as a JSON object with its keys in declaration order, written to `out`.
void write_json(JsonWriter& out, const CurrentOperator& value);
void write_json(JsonWriter& out, const AuthStateView& value);
void write_json(JsonWriter& out, const AppInfo& value);
void write_json(JsonWriter& out, const DatabaseStatus& value);
void write_json(JsonWriter& out, const UserSummary& value);
void write_json(JsonWriter& out, const UserProfile& value);
void write_json(JsonWriter& out, const StaffMember& value);
void write_json(JsonWriter& out, const StaffOption& value);
void write_json(JsonWriter& out, const ChoiceOption& value);
void write_json(JsonWriter& out, const SupportRecordSummary& value);
void write_json(JsonWriter& out, const SupportRecordDetail& value);
void write_json(JsonWriter& out, const DuplicateCandidate& value);
void write_json(JsonWriter& out, const CsvExportResult& value);
void write_json(JsonWriter& out, const AuditLogSummary& value);
void write_json(JsonWriter& out, const AuditLogDetail& value);
void write_json(JsonWriter& out, const BackupStatus& value);
void write_json(JsonWriter& out, const BackupInfo& value);
void write_json(JsonWriter& out, const BackupCreateResult& value);
void write_json(JsonWriter& out, const BackupInspectResult& value);
void write_json(JsonWriter& out, const BackupRestoreResult& value);
void write_json(JsonWriter& out, const SampleDataStatus& value);

// The values inside records, and the bare replies (a count, null).
inline void write_json(JsonWriter& out, std::nullptr_t) { out.null(); }
inline void write_json(JsonWriter& out, bool value) { out.boolean(value); }
inline void write_json(JsonWriter& out, std::int64_t value) { out.number(value); }
inline void write_json(JsonWriter& out, std::uint64_t value) { out.number(value); }
inline void write_json(JsonWriter& out, const std::string& text) { out.string(text); }

// An optional value: the value itself, or null when absent.
template <class T>
void write_json(JsonWriter& out, const std::optional<T>& value) {
  if (value) {
    write_json(out, *value);
  } else {
    out.null();
  }
}

// A list: the rows in the order given; an empty list is []. Once the first row is
// written, room is made for the others at a quarter more than its size each (up to
// 256 MiB, in case the first row is an outlier), so that the text of a long list is not
// copied each time it outgrows its buffer.
template <class T>
void write_json(JsonWriter& out, const std::vector<T>& rows) {
  constexpr std::size_t kMostRoomAhead = std::size_t{256} << 20;
  out.begin_array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t before = out.text().size();
    write_json(out, rows[i]);
    if (i == 0 && rows.size() > 1) {
      const std::size_t row_bytes = out.text().size() - before + 1;
      const std::size_t rows_left = rows.size() - 1;
      const std::size_t per_row = row_bytes + row_bytes / 4;
      out.reserve_more(per_row > kMostRoomAhead / rows_left ? kMostRoomAhead : rows_left * per_row + 1);
    }
  }
  out.end_array();
}

// The compact UTF-8 text of a reply: a record, a list, a count or null. Text is never
// refused: invalid UTF-8 (text read from a foreign database) is written as U+FFFD.
template <class T>
std::string reply_text(const T& value) {
  JsonWriter out;
  write_json(out, value);
  return out.take();
}

}  // namespace tv
