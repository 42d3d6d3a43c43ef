// Reading command arguments from the call's parsed JSON object. Every record is described
// once, as a table of its fields (key and member, in declaration order) found by the
// record's type; one generic reader walks such a table for the object form and the array
// form alike, so the seven records share every rule and every refusal text.
#include "commands/arguments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tv {
namespace {

using nlohmann::json;

// A conversion result whose error is only the detail, before the argument key and the
// command name are put around it.
template <class T>
using Converted = std::expected<T, std::string>;

// The binary subtype under which an integer literal beyond both 64-bit ranges keeps its
// digits in the parsed arguments. Nothing else in a parsed JSON text is ever binary.
constexpr std::uint8_t kOutOfRangeIntegerSubtype = 0x69;

// The digits of an out-of-range integer literal, if `value` is one.
std::optional<std::string> out_of_range_integer(const json& value) {
  if (!value.is_binary()) return std::nullopt;
  const json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kOutOfRangeIntegerSubtype) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// True for the text of a JSON number written without fraction and exponent.
bool is_integer_literal(const std::string& text) {
  return !text.empty() && text.find_first_of(".eE") == std::string::npos;
}

// Builds the parsed value as the plain parser does, except for out-of-range integers.
class ArgumentSax {
 public:
  explicit ArgumentSax(json& result) : dom_(result, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const std::string& text) {
    // The lexer gives an integer literal as a float only when it overflows 64 bits.
    if (!is_integer_literal(text)) return dom_.number_float(value, text);
    json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()), kOutOfRangeIntegerSubtype);
    return dom_.binary(digits);
  }
  bool string(std::string& value) { return dom_.string(value); }
  bool binary(json::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return dom_.start_object(size); }
  bool key(std::string& value) { return dom_.key(value); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }
  bool is_errored() const { return dom_.is_errored(); }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
};

// A floating-point value as a reader would write it: the fewest significant digits that
// read back to the same value, in plain decimals for everyday magnitudes, with ".0" added
// to whole numbers so that they still read as floats (2e1 is shown as 20.0).
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  int precision = 17;
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buffer, sizeof buffer, "%.*g", p, value);
    if (std::strtod(buffer, nullptr) == value) {
      precision = p;
      break;
    }
  }
  const double magnitude = std::fabs(value);
  if (magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
    const int exponent = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(precision - 1 - exponent, 0), value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  }
  std::string text(buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A found string inside a refusal: quoted, with quotes, backslashes and control
// characters escaped so the detail stays one readable line.
std::string quote_found_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The value found, in the words of a wrong-kind refusal.
std::string describe_found(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quote_found_string(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      if (auto digits = out_of_range_integer(value)) return "integer `" + *digits + "`";
      return "byte array";
  }
  return "unknown value";
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_found(value) + ", expected " + std::string(expected);
}

Converted<std::string> convert_text(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Only a number written without fraction and exponent is an integer: the reader keeps
// those as number_integer or number_unsigned, everything else as number_float.
Converted<std::int64_t> convert_integer(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected("invalid value: " + std::to_string(n) + ", expected i64");
    }
    return static_cast<std::int64_t>(n);
  }
  if (auto digits = out_of_range_integer(value)) {
    return std::unexpected("invalid value: " + *digits + ", expected i64");
  }
  return std::unexpected(invalid_type(value, "i64"));
}

Converted<bool> convert_boolean(const json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

template <class T, class Convert>
Converted<std::optional<T>> convert_optional(const json& value, Convert convert) {
  if (value.is_null()) return std::optional<T>{};
  auto converted = convert(value);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return std::optional<T>{std::move(*converted)};
}

// One field of a record: its JSON key and the member that holds it. The member's type
// gives the field's kind; the two optional types are the optional fields.
template <class R>
struct Field {
  std::string_view key;
  std::variant<std::string R::*, std::int64_t R::*, bool R::*, std::optional<std::string> R::*,
               std::optional<std::int64_t> R::*>
      member;

  bool required() const { return member.index() < 3; }
};

// A record's name (for its expectation and element-count texts) and its fields in
// declaration order.
template <class R, std::size_t N>
struct RecordShape {
  std::string_view name;
  std::array<Field<R>, N> fields;
};

// Converts `value` by the field's kind and stores it in the record.
template <class R>
Converted<std::monostate> assign_field(R& record, const Field<R>& field, const json& value) {
  return std::visit(
      [&](auto member) -> Converted<std::monostate> {
        using Member = std::remove_reference_t<decltype(record.*member)>;
        Converted<Member> converted;
        if constexpr (std::is_same_v<Member, std::string>) {
          converted = convert_text(value);
        } else if constexpr (std::is_same_v<Member, std::int64_t>) {
          converted = convert_integer(value);
        } else if constexpr (std::is_same_v<Member, bool>) {
          converted = convert_boolean(value);
        } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
          converted = convert_optional<std::string>(value, convert_text);
        } else {
          converted = convert_optional<std::int64_t>(value, convert_integer);
        }
        if (!converted) return std::unexpected(std::move(converted.error()));
        record.*member = std::move(*converted);
        return std::monostate{};
      },
      field.member);
}

// Object form: members in ascending key order (the order plain json keeps them in), the
// first failing member wins, then the first required field not met in declaration order.
template <class R, std::size_t N>
Converted<R> read_record_object(const RecordShape<R, N>& shape, const json& object) {
  R record{};
  std::array<bool, N> met{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    for (std::size_t i = 0; i < N; ++i) {
      if (shape.fields[i].key != key) continue;
      // A parsed object holds each key once; kept so a hand-built value cannot slip by.
      if (met[i]) return std::unexpected("duplicate field `" + key + "`");
      met[i] = true;
      auto assigned = assign_field(record, shape.fields[i], it.value());
      if (!assigned) return std::unexpected(std::move(assigned.error()));
      break;
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!met[i] && shape.fields[i].required()) {
      return std::unexpected("missing field `" + std::string(shape.fields[i].key) + "`");
    }
  }
  return record;
}

// Array form: one element per field in declaration order, optional fields included.
template <class R, std::size_t N>
Converted<R> read_record_array(const RecordShape<R, N>& shape, const json& array) {
  R record{};
  const std::size_t length = array.size();
  for (std::size_t i = 0; i < N; ++i) {
    if (i >= length) {
      return std::unexpected("invalid length " + std::to_string(length) + ", expected struct " +
                             std::string(shape.name) + " with " + std::to_string(N) +
                             " elements");
    }
    auto assigned = assign_field(record, shape.fields[i], array[i]);
    if (!assigned) return std::unexpected(std::move(assigned.error()));
  }
  if (length > N) {
    return std::unexpected("invalid length " + std::to_string(length) +
                           ", expected fewer elements in array");
  }
  return record;
}

template <class R, std::size_t N>
Converted<R> convert_record(const RecordShape<R, N>& shape, const json& value) {
  if (value.is_object()) return read_record_object(shape, value);
  if (value.is_array()) return read_record_array(shape, value);
  return std::unexpected(invalid_type(value, "struct " + std::string(shape.name)));
}

std::string invalid_args(std::string_view command, std::string_view key,
                         const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + detail;
}

// The member named `key`, or null when absent; a value that is no object has no members.
const json* find_arg(std::string_view key, const json& args) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

// Looks the key up, refuses an absent one, converts the value and wraps any refusal into
// the whole invalid-argument text.
template <class Convert>
auto read_required_arg(std::string_view command, std::string_view key, const json& args,
                       Convert convert) -> ArgResult<typename decltype(convert(args))::value_type> {
  const json* value = find_arg(key, args);
  if (value == nullptr) {
    return std::unexpected(invalid_args(command, key,
                                        "command " + std::string(command) +
                                            " missing required key " + std::string(key)));
  }
  auto converted = convert(*value);
  if (!converted) return std::unexpected(invalid_args(command, key, converted.error()));
  return std::move(*converted);
}

// The shape of each argument record, by the record's type; a type without one has none.
template <class R>
const auto kRecordShape = nullptr;

template <>
const auto kRecordShape<UserInput> = RecordShape<UserInput, 7>{
    "UserInput",
    {{{"displayName", &UserInput::display_name},
      {"realName", &UserInput::real_name},
      {"kana", &UserInput::kana},
      {"note", &UserInput::note},
      {"status", &UserInput::status},
      {"startDate", &UserInput::start_date},
      {"endDate", &UserInput::end_date}}}};

template <>
const auto kRecordShape<StaffMemberInput> = RecordShape<StaffMemberInput, 5>{
    "StaffMemberInput",
    {{{"staffCode", &StaffMemberInput::staff_code},
      {"displayName", &StaffMemberInput::display_name},
      {"sortOrder", &StaffMemberInput::sort_order},
      {"memo", &StaffMemberInput::memo},
      {"isArchived", &StaffMemberInput::is_archived}}}};

template <>
const auto kRecordShape<SupportRecordInput> = RecordShape<SupportRecordInput, 15>{
    "SupportRecordInput",
    {{{"userId", &SupportRecordInput::user_id},
      {"recordDate", &SupportRecordInput::record_date},
      {"attendanceCode", &SupportRecordInput::attendance_code},
      {"startTime", &SupportRecordInput::start_time},
      {"endTime", &SupportRecordInput::end_time},
      {"workContent", &SupportRecordInput::work_content},
      {"conditionCode", &SupportRecordInput::condition_code},
      {"moodCode", &SupportRecordInput::mood_code},
      {"personWords", &SupportRecordInput::person_words},
      {"achievements", &SupportRecordInput::achievements},
      {"difficulties", &SupportRecordInput::difficulties},
      {"staffSupport", &SupportRecordInput::staff_support},
      {"nextNote", &SupportRecordInput::next_note},
      {"staffId", &SupportRecordInput::staff_id},
      {"expectedUpdatedAt", &SupportRecordInput::expected_updated_at}}}};

template <>
const auto kRecordShape<SupportRecordFilters> = RecordShape<SupportRecordFilters, 4>{
    "SupportRecordFilters",
    {{{"month", &SupportRecordFilters::month},
      {"recordDate", &SupportRecordFilters::record_date},
      {"userId", &SupportRecordFilters::user_id},
      {"attendanceCode", &SupportRecordFilters::attendance_code}}}};

template <>
const auto kRecordShape<AuditLogFilters> = RecordShape<AuditLogFilters, 7>{
    "AuditLogFilters",
    {{{"startDate", &AuditLogFilters::start_date},
      {"endDate", &AuditLogFilters::end_date},
      {"actorStaffId", &AuditLogFilters::actor_staff_id},
      {"entityType", &AuditLogFilters::entity_type},
      {"action", &AuditLogFilters::action},
      {"userId", &AuditLogFilters::user_id},
      {"keyword", &AuditLogFilters::keyword}}}};

template <>
const auto kRecordShape<PasswordSetupInput> = RecordShape<PasswordSetupInput, 2>{
    "PasswordSetupInput",
    {{{"password", &PasswordSetupInput::password},
      {"passwordConfirmation", &PasswordSetupInput::password_confirmation}}}};

template <>
const auto kRecordShape<PasswordChangeInput> = RecordShape<PasswordChangeInput, 3>{
    "PasswordChangeInput",
    {{{"currentPassword", &PasswordChangeInput::current_password},
      {"newPassword", &PasswordChangeInput::new_password},
      {"newPasswordConfirmation", &PasswordChangeInput::new_password_confirmation}}}};

}  // namespace

json parse_command_arguments(std::string_view text) {
  // A NUL is never part of a JSON text: no whitespace, and raw inside no string.
  if (text.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
  json result;
  ArgumentSax sax(result);
  const bool parsed = json::sax_parse(text, &sax);
  if (!parsed || sax.is_errored()) return json(json::value_t::discarded);
  return result;
}

ArgResult<std::string> read_text_arg(std::string_view command, std::string_view key,
                                     const json& args) {
  return read_required_arg(command, key, args, convert_text);
}

ArgResult<std::int64_t> read_integer_arg(std::string_view command, std::string_view key,
                                         const json& args) {
  return read_required_arg(command, key, args, convert_integer);
}

ArgResult<std::optional<std::int64_t>> read_optional_integer_arg(std::string_view command,
                                                                 std::string_view key,
                                                                 const json& args) {
  const json* value = find_arg(key, args);
  if (value == nullptr) return std::optional<std::int64_t>{};
  auto converted = convert_optional<std::int64_t>(*value, convert_integer);
  if (!converted) return std::unexpected(invalid_args(command, key, converted.error()));
  return *converted;
}

template <class Record>
ArgResult<Record> read_record_arg(std::string_view command, std::string_view key, const json& args) {
  return read_required_arg(command, key, args,
                           [](const json& value) { return convert_record(kRecordShape<Record>, value); });
}

template ArgResult<UserInput> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<StaffMemberInput> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<SupportRecordInput> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<SupportRecordFilters> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<AuditLogFilters> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<PasswordSetupInput> read_record_arg(std::string_view, std::string_view, const json&);
template ArgResult<PasswordChangeInput> read_record_arg(std::string_view, std::string_view, const json&);

}  // namespace tv
