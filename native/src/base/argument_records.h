// The argument records of the command interface as plain values: what the commands read
// from a call's arguments and hand to the store and maintenance, texts exactly as sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tv {

// Input of the user register (create_user, update_user).
struct UserInput {
  std::string display_name;
  std::string real_name;
  std::string kana;
  std::string note;
  std::string status;
  std::string start_date;
  std::string end_date;
};

// Input of the staff register (create_staff_member, update_staff_member,
// create_initial_staff_member).
struct StaffMemberInput {
  std::string staff_code;
  std::string display_name;
  std::int64_t sort_order = 0;
  std::string memo;
  bool is_archived = false;
};

// One day's support record of one user (create, update, duplicate check).
struct SupportRecordInput {
  std::int64_t user_id = 0;
  std::string record_date;
  std::string attendance_code;
  std::string start_time;
  std::string end_time;
  std::string work_content;
  std::string condition_code;
  std::string mood_code;
  std::string person_words;
  std::string achievements;
  std::string difficulties;
  std::string staff_support;
  std::string next_note;
  std::int64_t staff_id = 0;
  std::optional<std::string> expected_updated_at;
};

// Filters of the support-record list, count and export; none means no filter.
struct SupportRecordFilters {
  std::optional<std::string> month;
  std::optional<std::string> record_date;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> attendance_code;
};

// Filters of the audit-log list; none means no filter.
struct AuditLogFilters {
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::int64_t> actor_staff_id;
  std::optional<std::string> entity_type;
  std::optional<std::string> action;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> keyword;
};

// The first password and its confirmation, exactly as typed.
struct PasswordSetupInput {
  std::string password;
  std::string password_confirmation;
};

// A password change, all three texts exactly as typed.
struct PasswordChangeInput {
  std::string current_password;
  std::string new_password;
  std::string new_password_confirmation;
};

}  // namespace tv
