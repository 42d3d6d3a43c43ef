// The check, the insertion and the duplicate key of support records (see
// support_record_input.h).
#include "store/support_record_input.h"
#include "store/support_record_input_internal.h"

#include <array>
#include <optional>
#include <utility>

#include "store/choices.h"
#include "store/dates.h"
#include "store/staff.h"
#include "store/users.h"
#include "base/text.h"
#include "base/utf8.h"
#include "store/try.h"

namespace tv {
namespace {

// Raw input becomes a stored row in two stages that share no state. The check trims a copy of the
// input and returns either that copy or the message of the first failing test. The insertion takes
// the checked copy, resolves its labels and staff name, confirms the user, derives the duplicate
// key and runs one INSERT on the caller's connection. It does not repeat the check, so a caller
// must validate first. The check and the key both walk the long texts through one helper, which
// fixes their number and order for both.
constexpr std::size_t kLongTextLimit = 1000;
constexpr char kKeySeparator = '\x1f';

// The six long texts, always in this order.
std::array<const std::string*, 6> long_texts(const SupportRecordInput& input) {
  // The pointers refer into `input`, so the array must not outlive it.
  return {&input.work_content,  &input.person_words,  &input.achievements,
          &input.difficulties,  &input.staff_support, &input.next_note};
}

}  // namespace

std::expected<SupportRecordInput, RecordError> validate_support_record_input(const SupportRecordInput& input) {
  SupportRecordInput out;
  out.user_id = input.user_id;
  out.record_date = trim_white_space(input.record_date);
  out.attendance_code = trim_white_space(input.attendance_code);
  out.start_time = trim_white_space(input.start_time);
  out.end_time = trim_white_space(input.end_time);
  out.work_content = trim_white_space(input.work_content);
  out.condition_code = trim_white_space(input.condition_code);
  out.mood_code = trim_white_space(input.mood_code);
  out.person_words = trim_white_space(input.person_words);
  out.achievements = trim_white_space(input.achievements);
  out.difficulties = trim_white_space(input.difficulties);
  out.staff_support = trim_white_space(input.staff_support);
  out.next_note = trim_white_space(input.next_note);
  out.staff_id = input.staff_id;
  out.expected_updated_at = input.expected_updated_at;  // the version text, compared untrimmed

  // Taken from the trimmed copy, so white space at the ends counts neither as content nor towards
  // the limit.
  const auto texts = long_texts(out);
  bool all_empty = true;
  bool too_long = false;
  for (const std::string* text : texts) {
    all_empty = all_empty && text->empty();
    // Counted in characters, not bytes: 1000 kanji take 3000 bytes in UTF-8 and still pass, 1001
    // do not.
    too_long = too_long || count_characters(*text) > kLongTextLimit;
  }

  // Stays null while the tests pass. The else-if chain keeps the first failure only, so moving a
  // branch changes the message shown for an input with several faults.
  const char* message = nullptr;
  if (!is_valid_date(out.record_date)) {
    message = "記録日を正しい日付で入力してください。";
  } else if (out.user_id <= 0) {
    message = "利用者を選択してください。";
  } else if (out.attendance_code.empty()) {
    message = "出席区分を選択してください。";
  } else if (out.condition_code.empty()) {
    message = "体調を選択してください。";
  } else if (out.mood_code.empty()) {
    message = "気分を選択してください。";
  } else if (out.staff_id <= 0) {
    message = "記録職員名を選択してください。";
  } else if (!out.start_time.empty() && !is_valid_time(out.start_time)) {
    message = "開始時刻を正しい時刻で入力してください。";
  } else if (!out.end_time.empty() && !is_valid_time(out.end_time)) {
    message = "終了時刻を正しい時刻で入力してください。";
  } else if (!out.start_time.empty() && !out.end_time.empty() && out.end_time < out.start_time) {
    // std::string compares by unsigned bytes; an equal end time is accepted.
    message = "終了時刻は開始時刻より後にしてください。";
  } else if (all_empty) {
    message = "記録内容を1項目以上入力してください。";
  } else if (too_long) {
    message = "長文入力欄は1000文字以内で入力してください。";
  }
  if (message != nullptr) return std::unexpected(RecordError::invalid(message));
  return out;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;  // a run of white space lies between the last piece and here
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = read_utf8(text, pos);
    if (is_white_space(c.value)) {
      // Set only once something has been written, so leading white space adds nothing. After
      // trailing white space the flag stays set, but no piece follows to write the space.
      pending_space = !out.empty();
    } else {
      if (pending_space) out.push_back(' ');
      pending_space = false;
      // Copies the source bytes instead of encoding c.value again, so malformed bytes reach the
      // key unchanged.
      out.append(text.substr(pos, c.length));
    }
    // The loop needs a length of at least one from each read, malformed bytes included, or it
    // would not end.
    pos += c.length;
  }
  return out;
}

std::string build_duplicate_key(const SupportRecordInput& input) {
  std::string key;
  bool first = true;
  for (const std::string* text : long_texts(input)) {
    // Written before every text but the first, empty ones included: a lone "b" in the second field
    // gives one separator, b and four more separators.
    if (!first) key.push_back(kKeySeparator);
    first = false;
    key += collapse_whitespace(*text);
  }
  return key;
}

// The insertion of one support record (see support_record_input.h).
constexpr std::string_view kInsertSupportRecordSql =
    "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label, "
    "start_time, end_time, work_content, condition_code, condition_label, mood_code, mood_label, "
    "person_words, achievements, difficulties, staff_support, next_note, staff_id, "
    "staff_name_snapshot, duplicate_key, is_archived, is_sample, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
    "?19, 0, ?20, strftime('%Y-%m-%d %H:%M:%f', 'now'), strftime('%Y-%m-%d %H:%M:%f', 'now'))";

// The category keeps the lists apart: "present" is an attendance code and is refused as a
// condition.
std::expected<ChoiceLabels, RecordError> find_choice_labels(Connection& db, const SupportRecordInput& validated) {
  ChoiceLabels labels;
  TV_ASSIGN_OR_RETURN(labels.attendance, find_choice_label(db, "attendance", validated.attendance_code));
  TV_ASSIGN_OR_RETURN(labels.condition, find_choice_label(db, "condition", validated.condition_code));
  TV_ASSIGN_OR_RETURN(labels.mood, find_choice_label(db, "mood", validated.mood_code));
  return labels;
}

std::expected<std::int64_t, RecordError> insert_support_record(Connection& db, const SupportRecordInput& validated,
                                                               bool is_sample) {
  TV_ASSIGN_OR_RETURN(const ChoiceLabels labels, find_choice_labels(db, validated));
  TV_ASSIGN_OR_RETURN(const std::string staff_name, find_active_staff_name(db, validated.staff_id));
  TV_RETURN_IF_ERROR(ensure_active_user(db, validated.user_id));
  // Built from the checked input, as the duplicate search does with its own; deriving the two keys
  // differently would make equal records miss each other.
  const std::string duplicate_key = build_duplicate_key(validated);

  // The arguments must follow ?1 to ?20. The date and the codes go in as they are, because the
  // check has refused empty ones.
  TV_RETURN_IF_ERROR(run_bound(
      db,
      kInsertSupportRecordSql,
      validated.user_id, validated.record_date, validated.attendance_code, labels.attendance,
      null_if_empty(validated.start_time), null_if_empty(validated.end_time),
      null_if_empty(validated.work_content), validated.condition_code, labels.condition,
      validated.mood_code, labels.mood, null_if_empty(validated.person_words),
      null_if_empty(validated.achievements), null_if_empty(validated.difficulties),
      null_if_empty(validated.staff_support), null_if_empty(validated.next_note), validated.staff_id,
      staff_name, duplicate_key, std::int64_t{is_sample ? 1 : 0}));
  // SQLite keeps this id per connection, so it must be read before anything else is inserted on
  // `db`.
  return db.last_insert_rowid();
}

}  // namespace tv
