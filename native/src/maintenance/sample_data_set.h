// The fictitious sample data set "initial_v1": three users, three staff members and ten
// support records that let a new installation try the screens, the CSV export and the
// duplicate check without real personal data. The set is constant data compiled into
// the program; nothing reads it from a file and nothing in it can be configured. Writing
// it into the record store is the work of sample_data.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// The code under which an installation of this set is recorded in sample_data_runs.
inline constexpr std::string_view kSampleSetCode = "initial_v1";

// The note stored with every sample user.
inline constexpr std::string_view kSampleUserNote = "試作用の架空サンプルデータです。";

// The memo stored with every sample staff member.
inline constexpr std::string_view kSampleStaffMemo = "試作用の架空サンプル職員です。";

// One sample user. `key` is the one-letter name by which the records refer to it.
struct SampleUser {
  std::string_view key;
  std::string_view display_name;
  std::string_view status;
};

// One sample staff member.
struct SampleStaff {
  std::string_view staff_code;
  std::string_view display_name;
  std::int64_t sort_order;
};

// One sample support record: the user key, the twelve texts of a record entered on the
// form, in the form's order, and the code of the recording staff member. An empty text
// is a field left empty.
struct SampleSupportRecord {
  std::string_view user_key;
  std::string_view record_date;
  std::string_view attendance_code;
  std::string_view start_time;
  std::string_view end_time;
  std::string_view work_content;
  std::string_view condition_code;
  std::string_view mood_code;
  std::string_view person_words;
  std::string_view achievements;
  std::string_view difficulties;
  std::string_view staff_support;
  std::string_view next_note;
  std::string_view staff_code;
};

// The users in the order they are created: a, b, c.
extern const std::array<SampleUser, 3> kSampleUsers;

// The staff members in the order they are created.
extern const std::array<SampleStaff, 3> kSampleStaff;

// The records in the order they are stored. Rows 9 and 10 are identical, so the
// duplicate check finds each for the other; row 7 holds a comma, a line feed and a
// double quote for the CSV export to quote.
extern const std::array<SampleSupportRecord, 10> kSampleSupportRecords;

// The position in kSampleUsers of the user with this key (exactly "a", "b" or "c");
// none for any other text.
std::optional<std::size_t> sample_user_index(std::string_view key);

}  // namespace tv
