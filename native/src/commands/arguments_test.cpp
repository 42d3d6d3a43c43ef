// Reading command arguments: the accepted shapes of every record and plain argument, and
// the exact refusal text for each way an argument can be wrong.
#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace tv {
namespace {

using nlohmann::json;

// Runs any reader and gives its refusal text, or "" when it read the argument.
using Reader = std::function<std::string(std::string_view, std::string_view, const json&)>;

// The readers return different expected types (a string, an integer, an optional integer, seven
// records), which no single table column could hold. Wrapping each in a Reader drops the value and
// keeps only the refusal text, so one table can drive them all. The wrapped function pointer is
// captured by copy, so a Reader has nothing to outlive.
template <class Fn>
Reader refusal_of(Fn fn) {
  return [fn](std::string_view command, std::string_view key, const json& args) {
    auto result = fn(command, key, args);
    // An empty text can stand for success because a real refusal is never empty: invalid_args puts
    // its "invalid args" wording in front of each detail. A row that expects a refusal therefore
    // fails if its argument is read after all.
    return result ? std::string() : result.error();
  };
}

// One row of the refusal table. The arguments are held as raw JSON text instead of a parsed value
// because the spelling of a number decides its refusal: 20 is an integer, while 2e1 is a
// floating-point number.
struct RefusalCase {
  const char* label;
  Reader reader;
  // The readers only copy the command name into the refusal; they do not look it up or choose a
  // rule by it.
  const char* command;
  // The top-level member to read. For a record this is the name of the whole record, such as
  // "input"; refusals name this key even when the fault lies in a field inside the record.
  const char* key;
  std::string args;  // the call's JSON argument text
  std::string expected;
};

// Spells the wrapper out a second time, apart from invalid_args in arguments.cpp, so a change of
// wording there shows up as a failure here. The key comes before the command, the reverse of the
// readers' parameter order. For example, invalid("id", "get_user", "X") gives "invalid args `id`
// for command `get_user`: X".
std::string invalid(const char* key, const char* command, const std::string& detail) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + detail;
}

// A complete SupportRecordInput object with one member replaced or added.
std::string record_input_with(const std::string& extra_members) {
  // Holds thirteen of the record's fifteen fields. The required userId and the optional
  // expectedUpdatedAt are left out, so a caller that wants a readable record must pass userId in
  // extra_members; without it the reading ends in "missing field `userId`".
  std::string base =
      R"("recordDate":"2024-05-01","attendanceCode":"present","startTime":"09:00",)"
      R"("endTime":"15:00","workContent":"","conditionCode":"good","moodCode":"calm",)"
      R"("personWords":"","achievements":"","difficulties":"","staffSupport":"",)"
      R"("nextNote":"","staffId":2)";
  // extra_members is raw JSON such as "userId":1, without a leading comma. The comma is added only
  // when there is something to follow it, since a trailing comma would make the whole text invalid
  // JSON.
  return R"({"input":{)" + base + (extra_members.empty() ? "" : "," + extra_members) + "}}";
}

const Reader kText = refusal_of(read_text_arg);
const Reader kInteger = refusal_of(read_integer_arg);
const Reader kOptionalInteger = refusal_of(read_optional_integer_arg);
// The header only declares the read_record_arg template; its body sits in arguments.cpp. These
// lines link because that source instantiates the template explicitly for each record named here.
// Another record type would need both such an instantiation and a kRecordShape specialization.
const Reader kUser = refusal_of(read_record_arg<UserInput>);
const Reader kStaff = refusal_of(read_record_arg<StaffMemberInput>);
const Reader kRecord = refusal_of(read_record_arg<SupportRecordInput>);
const Reader kRecordFilters = refusal_of(read_record_arg<SupportRecordFilters>);
const Reader kAuditFilters = refusal_of(read_record_arg<AuditLogFilters>);
const Reader kSetup = refusal_of(read_record_arg<PasswordSetupInput>);
const Reader kChange = refusal_of(read_record_arg<PasswordChangeInput>);

// Each row is parsed and read as a call's arguments would be, and the whole text is compared, not
// just a part. The record rows also fix which fault wins. In {"userId":"1","attendanceCode":5}
// both members are wrong, but attendanceCode sorts first, so the integer 5 is reported. In an
// array the elements are converted in order before a length fault is met: [1] fails on its first
// element and not on its length.
TEST(ArgumentRefusals, GiveTheWholeInvalidArgumentText) {
  // The closing bracket is left off on purpose, so that a row can append more elements. With an
  // eighth element added, the seven fields are all read before the surplus is refused as "invalid
  // length 8".
  const std::string seven = R"(["a","b","c","d","e","f","g")";
  // The floating-point rows fix how format_float writes a value. For 2e1 one significant digit is
  // enough to read back 20, which prints as "20" and gets ".0" added. For 1e300 the value lies
  // outside the plain-decimal range, so it stays "1e+300". 1.8446744073709552e19 needs all 17
  // digits to read back unchanged, and stays a float because it is written with a fraction and an
  // exponent.
  const RefusalCase cases[] = {
      // Plain integers: strictly a JSON integer in the signed 64-bit range.
      {"id as string", kInteger, "get_user", "id", R"({"id":"5"})",
       invalid("id", "get_user", "invalid type: string \"5\", expected i64")},
      {"id 5.0", kInteger, "get_user", "id", R"({"id":5.0})",
       invalid("id", "get_user", "invalid type: floating point `5.0`, expected i64")},
      {"id 2e1", kInteger, "get_user", "id", R"({"id":2e1})",
       invalid("id", "get_user", "invalid type: floating point `20.0`, expected i64")},
      {"id 2.5", kInteger, "get_user", "id", R"({"id":2.5})",
       invalid("id", "get_user", "invalid type: floating point `2.5`, expected i64")},
      {"id -0.5", kInteger, "get_user", "id", R"({"id":-0.5})",
       invalid("id", "get_user", "invalid type: floating point `-0.5`, expected i64")},
      {"id 1e300", kInteger, "get_user", "id", R"({"id":1e300})",
       invalid("id", "get_user", "invalid type: floating point `1e+300`, expected i64")},
      // Integers beyond both 64-bit ranges are integers out of range, digits as written;
      // only a number with a fraction or an exponent is a floating-point number.
      {"id one past UINT64_MAX", kInteger, "get_user", "id", R"({"id":18446744073709551616})",
       invalid("id", "get_user", "invalid value: 18446744073709551616, expected i64")},
      {"id one below INT64_MIN", kInteger, "get_user", "id", R"({"id":-9223372036854775809})",
       invalid("id", "get_user", "invalid value: -9223372036854775809, expected i64")},
      {"id of forty digits", kInteger, "get_user", "id", R"({"id":1234567890123456789012345678901234567890})",
       invalid("id", "get_user", "invalid value: 1234567890123456789012345678901234567890, expected i64")},
      {"optional id below INT64_MIN", kOptionalInteger, "check_duplicate_support_record", "excludeId",
       R"({"excludeId":-99999999999999999999})",
       invalid("excludeId", "check_duplicate_support_record", "invalid value: -99999999999999999999, expected i64")},
      {"sortOrder past UINT64_MAX", kStaff, "create_staff_member", "input",
       R"({"input":{"sortOrder":99999999999999999999}})",
       invalid("input", "create_staff_member", "invalid value: 99999999999999999999, expected i64")},
      {"reason past UINT64_MAX", kText, "archive_user", "reason", R"({"reason":18446744073709551616})",
       invalid("reason", "archive_user", "invalid type: integer `18446744073709551616`, expected a string")},
      {"id 1.8446744073709552e19", kInteger, "get_user", "id", R"({"id":1.8446744073709552e19})",
       invalid("id", "get_user", "invalid type: floating point `1.8446744073709552e+19`, expected i64")},
      {"id null", kInteger, "get_user", "id", R"({"id":null})",
       invalid("id", "get_user", "invalid type: null, expected i64")},
      {"id true", kInteger, "get_user", "id", R"({"id":true})",
       invalid("id", "get_user", "invalid type: boolean `true`, expected i64")},
      {"id array", kInteger, "get_user", "id", R"({"id":[1]})",
       invalid("id", "get_user", "invalid type: sequence, expected i64")},
      {"id object", kInteger, "get_user", "id", R"({"id":{}})",
       invalid("id", "get_user", "invalid type: map, expected i64")},
      {"id one past INT64_MAX", kInteger, "get_user", "id", R"({"id":9223372036854775808})",
       invalid("id", "get_user", "invalid value: 9223372036854775808, expected i64")},
      {"id absent", kInteger, "get_user", "id", R"({"ID":5,"app":1})",
       invalid("id", "get_user", "command get_user missing required key id")},
      {"arguments not an object", kInteger, "get_user", "id", R"([5])",
       invalid("id", "get_user", "command get_user missing required key id")},
      {"arguments null", kInteger, "set_current_operator", "staffId", "null",
       invalid("staffId", "set_current_operator",
               "command set_current_operator missing required key staffId")},
      // Plain texts.
      {"reason number", kText, "archive_user", "reason", R"({"reason":5})",
       invalid("reason", "archive_user", "invalid type: integer `5`, expected a string")},
      {"reason negative", kText, "archive_user", "reason", R"({"reason":-5})",
       invalid("reason", "archive_user", "invalid type: integer `-5`, expected a string")},
      {"password null", kText, "unlock_app", "password", R"({"password":null})",
       invalid("password", "unlock_app", "invalid type: null, expected a string")},
      {"token absent", kText, "restore_backup", "token", R"({})",
       invalid("token", "restore_backup", "command restore_backup missing required key token")},
      // Optional integer.
      {"excludeId digits", kOptionalInteger, "check_duplicate_support_record", "excludeId",
       R"({"excludeId":"3"})",
       invalid("excludeId", "check_duplicate_support_record",
               "invalid type: string \"3\", expected i64")},
      {"excludeId 3.0", kOptionalInteger, "check_duplicate_support_record", "excludeId",
       R"({"excludeId":3.0})",
       invalid("excludeId", "check_duplicate_support_record",
               "invalid type: floating point `3.0`, expected i64")},
      // Found strings are quoted with their specials escaped.
      {"found string quoted", kInteger, "get_user", "id", R"({"id":"a\"b\\c\nd"})",
       invalid("id", "get_user", R"(invalid type: string "a\"b\\c\nd", expected i64)")},

      // UserInput: array lengths, and the first element's kind before the length.
      {"user array of 6", kUser, "create_user", "input",
       R"({"input":["a","b","c","d","e","f"]})",
       invalid("input", "create_user", "invalid length 6, expected struct UserInput with 7 elements")},
      {"user array of 8", kUser, "create_user", "input", (R"({"input":)" + seven + R"(,"h"]})"),
       invalid("input", "create_user", "invalid length 8, expected fewer elements in array")},
      {"user empty array", kUser, "create_user", "input", R"({"input":[]})",
       invalid("input", "create_user", "invalid length 0, expected struct UserInput with 7 elements")},
      {"user array first element a number", kUser, "create_user", "input", R"({"input":[1]})",
       invalid("input", "create_user", "invalid type: integer `1`, expected a string")},
      // UserInput object form.
      {"user without kana", kUser, "create_user", "input",
       R"({"input":{"displayName":"a","realName":"","note":"","status":"active","startDate":"","endDate":""}})",
       invalid("input", "create_user", "missing field `kana`")},
      {"missing fields in declaration order", kUser, "create_user", "input",
       R"({"input":{"displayName":"a","note":"","status":"active","startDate":"","endDate":""}})",
       invalid("input", "create_user", "missing field `realName`")},
      {"wrong kind wins over missing field", kUser, "create_user", "input",
       R"({"input":{"status":5}})",
       invalid("input", "create_user", "invalid type: integer `5`, expected a string")},
      {"other capitals are another member", kUser, "update_user", "input",
       R"({"input":{"DisplayName":"a","realName":"","kana":"","note":"","status":"","startDate":"","endDate":""}})",
       invalid("input", "update_user", "missing field `displayName`")},
      {"user null", kUser, "create_user", "input", R"({"input":null})",
       invalid("input", "create_user", "invalid type: null, expected struct UserInput")},
      {"user string", kUser, "create_user", "input", R"({"input":"x"})",
       invalid("input", "create_user", "invalid type: string \"x\", expected struct UserInput")},
      {"user field a map", kUser, "create_user", "input", R"({"input":{"displayName":{}}})",
       invalid("input", "create_user", "invalid type: map, expected a string")},
      {"user absent", kUser, "create_user", "input", R"({"id":1})",
       invalid("input", "create_user", "command create_user missing required key input")},

      // StaffMemberInput: strict integers and booleans.
      {"sortOrder 1.0", kStaff, "create_staff_member", "input", R"({"input":{"sortOrder":1.0}})",
       invalid("input", "create_staff_member", "invalid type: floating point `1.0`, expected i64")},
      {"isArchived 0", kStaff, "create_staff_member", "input", R"({"input":{"isArchived":0}})",
       invalid("input", "create_staff_member", "invalid type: integer `0`, expected a boolean")},
      {"isArchived 1", kStaff, "create_staff_member", "input", R"({"input":{"isArchived":1}})",
       invalid("input", "create_staff_member", "invalid type: integer `1`, expected a boolean")},
      {"isArchived \"false\"", kStaff, "update_staff_member", "input",
       R"({"input":{"isArchived":"false"}})",
       invalid("input", "update_staff_member", "invalid type: string \"false\", expected a boolean")},
      {"isArchived null", kStaff, "update_staff_member", "input",
       R"({"input":["","a",1,"",null]})",
       invalid("input", "update_staff_member", "invalid type: null, expected a boolean")},
      {"staff array of 4", kStaff, "create_initial_staff_member", "input",
       R"({"input":["","a",1,""]})",
       invalid("input", "create_initial_staff_member",
               "invalid length 4, expected struct StaffMemberInput with 5 elements")},

      // SupportRecordInput.
      {"member that sorts first wins", kRecord, "create_support_record", "input",
       R"({"input":{"userId":"1","attendanceCode":5}})",
       invalid("input", "create_support_record", "invalid type: integer `5`, expected a string")},
      {"snake_case key counts as absent", kRecord, "create_support_record", "input",
       record_input_with(R"("user_id":1)"),
       invalid("input", "create_support_record", "missing field `userId`")},
      {"userId one past INT64_MAX", kRecord, "create_support_record", "input",
       record_input_with(R"("userId":9223372036854775808)"),
       invalid("input", "create_support_record",
               "invalid value: 9223372036854775808, expected i64")},
      {"expectedUpdatedAt a number", kRecord, "update_support_record", "input",
       record_input_with(R"("userId":1,"expectedUpdatedAt":5)"),
       invalid("input", "update_support_record", "invalid type: integer `5`, expected a string")},
      {"record array without its optional element", kRecord, "create_support_record", "input",
       R"({"input":[1,"","","","","","","","","","","","",2]})",
       invalid("input", "create_support_record",
               "invalid length 14, expected struct SupportRecordInput with 15 elements")},

      // SupportRecordFilters and AuditLogFilters.
      {"filters null", kRecordFilters, "list_support_records", "filters", R"({"filters":null})",
       invalid("filters", "list_support_records",
               "invalid type: null, expected struct SupportRecordFilters")},
      {"filters string", kRecordFilters, "list_support_records", "filters",
       R"({"filters":"2024-05"})",
       invalid("filters", "list_support_records",
               "invalid type: string \"2024-05\", expected struct SupportRecordFilters")},
      {"filters number", kRecordFilters, "export_support_records_csv", "filters",
       R"({"filters":5})",
       invalid("filters", "export_support_records_csv",
               "invalid type: integer `5`, expected struct SupportRecordFilters")},
      {"filters absent", kRecordFilters, "count_support_records_for_export", "filters", R"({})",
       invalid("filters", "count_support_records_for_export",
               "command count_support_records_for_export missing required key filters")},
      {"filter userId 1.0", kRecordFilters, "list_support_records", "filters",
       R"({"filters":{"userId":1.0}})",
       invalid("filters", "list_support_records", "invalid type: floating point `1.0`, expected i64")},
      {"filters array too long", kRecordFilters, "list_support_records", "filters",
       R"({"filters":[null,null,null,null,null]})",
       invalid("filters", "list_support_records", "invalid length 5, expected fewer elements in array")},
      {"audit actorStaffId digits", kAuditFilters, "list_audit_logs", "filters",
       R"({"filters":{"actorStaffId":"3"}})",
       invalid("filters", "list_audit_logs", "invalid type: string \"3\", expected i64")},
      {"audit filters short array", kAuditFilters, "list_audit_logs", "filters",
       R"({"filters":[null]})",
       invalid("filters", "list_audit_logs",
               "invalid length 1, expected struct AuditLogFilters with 7 elements")},
      {"audit filters boolean", kAuditFilters, "list_audit_logs", "filters",
       R"({"filters":false})",
       invalid("filters", "list_audit_logs",
               "invalid type: boolean `false`, expected struct AuditLogFilters")},

      // Password records.
      {"setup without confirmation", kSetup, "setup_password", "input",
       R"({"input":{"password":"a"}})",
       invalid("input", "setup_password", "missing field `passwordConfirmation`")},
      {"setup array of 3", kSetup, "setup_password", "input", R"({"input":["a","a","a"]})",
       invalid("input", "setup_password", "invalid length 3, expected fewer elements in array")},
      {"change array of 2", kChange, "change_password", "input", R"({"input":["a","b"]})",
       invalid("input", "change_password",
               "invalid length 2, expected struct PasswordChangeInput with 3 elements")},
      {"change sequence value", kChange, "change_password", "input",
       R"({"input":{"newPassword":[],"currentPassword":"x"}})",
       invalid("input", "change_password", "invalid type: sequence, expected a string")},
  };
  for (const RefusalCase& c : cases) {
    // All rows share one expectation, so without the label a failure would not say which row it
    // came from.
    SCOPED_TRACE(c.label);
    // The plain parser would not do here: it turns 18446744073709551616 into a float, and the
    // refusal would then speak of a floating point value. A row whose text is not valid JSON
    // parses to a discarded value, which has no members, so a typing slip in a row shows up as a
    // "missing required key" refusal.
    const json args = parse_command_arguments(c.args);
    // The expectation is not fatal, so one failing row does not hide the results of the rows after
    // it.
    EXPECT_EQ(c.reader(c.command, c.key, args), c.expected);
  }
}

// The argument text parses as the plain parser parses it, out-of-range integers apart.
TEST(ParseCommandArguments, ParsesAsThePlainParserDoes) {
  // The samples cover each kind of value that ArgumentSax passes on, and an escaped surrogate
  // pair. 18446744073709551615 is the largest unsigned 64-bit value, so it is still an ordinary
  // number in both parsers; one more and the two would part.
  for (const char* text : {R"({"a":[1,-2,3.5,"x",null,true,{"b":18446744073709551615}],"c":2e1})", "[]", "null",
                           R"(  {"s":"\u00e9\ud83d\ude00"}  )"}) {
    // The plain parser supplies the expected value, so the test compares the two parsers directly
    // and needs no hand-built trees.
    EXPECT_EQ(parse_command_arguments(text), json::parse(text)) << text;
  }
  // Besides cut-off text, these are spellings that looser readers accept: a trailing comma, single
  // quotes, a leading zero and a comment. The empty text is refused as well, because it holds no
  // value at all.
  for (const char* text : {"", "{", R"({"a":1,})", "{'a':1}", R"({"a":01})", "/* */ {}"}) {
    // Bad text comes back as a discarded value and not as an exception, because ArgumentSax builds
    // its inner parser with exceptions turned off. Callers must therefore look at the value itself
    // to notice the failure.
    EXPECT_TRUE(parse_command_arguments(text).is_discarded()) << text;
  }
}

// The text is one JSON value and nothing more but whitespace. The plain parser ends its
// input at a NUL byte, so a NUL must refuse the text wherever it stands.
TEST(ParseCommandArguments, RefusesAnythingBesideTheOneValue) {
  using namespace std::string_literals;
  // Two different checks refuse these texts. Those without a NUL fail in the parser, which insists
  // on the end of input after the first value. Those with a NUL are turned away before parsing
  // starts. The s suffix on the latter is essential: a std::string built from a plain literal ends
  // at the first NUL, so {"a":1} followed by a NUL would shrink to valid JSON and the row would
  // test nothing.
  const std::string refused[] = {
      R"({"a":1} x)",
      R"({"a":1} {})",
      R"({"a":1}])",
      R"({"a":1},)",
      "{\"a\":1}\x01",
      "{\"a\":1}\xff",
      "5 6",
      "{\"password\":\"x\"}\0 trailing garbage {["s,
      "{\"a\":1}\0"s,
      "{\"a\":1} \n\0"s,
      "\0{\"a\":1}"s,
      "{\"a\":\"x\0y\"}"s,
      "\0"s,
  };
  for (const std::string& text : refused) {
    // PrintToString shows NUL and control bytes as escapes; streaming the string itself would put
    // them raw into the failure message.
    EXPECT_TRUE(parse_command_arguments(text).is_discarded()) << ::testing::PrintToString(text);
  }
  // The counterpart to the refusals: all four JSON whitespace characters are accepted on both
  // sides of the value.
  EXPECT_EQ(parse_command_arguments(" \t\r\n{\"a\":1} \t\r\n"), json({{"a", 1}}));
}

// The values pass through both accepting branches of convert_integer. The parser keeps literals
// without a minus sign as unsigned, so 5, 0 and the maximum go through the range check and a cast,
// while -7 and the minimum are already signed. The next integer beyond either end is refused in
// the table above.
TEST(PlainArguments, ReadIntegersAcrossTheWholeSignedRange) {
  const struct {
    const char* args;
    std::int64_t expected;
  } cases[] = {
      {R"({"id":5})", 5},
      {R"({"id":-7})", -7},
      {R"({"id":0})", 0},
      {R"({"id":9223372036854775807})", std::numeric_limits<std::int64_t>::max()},
      {R"({"id":-9223372036854775808})", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto value = read_integer_arg("get_user", "id", parse_command_arguments(c.args));
    // This has to be a fatal assertion: dereferencing an expected that holds an error is undefined
    // behavior, so the test must stop before the next line. The streamed error() is evaluated only
    // when the assertion fails, which matters because asking a successful result for its error is
    // undefined too.
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, c.expected);
  }
}

// The samples are texts that a tidying reader would alter: an empty one, one with blanks and a tab
// around it, and one with a quote inside. Escaping of quotes belongs to refusal texts only and
// must not reach a value that was read.
TEST(PlainArguments, TextIsTakenExactlyAsSent) {
  for (const char* text : {"", "  理由 \t", "a\"b"}) {
    // The object is built directly instead of being parsed, so the sample needs no JSON escaping
    // and the comparison below is with the very same text.
    json args = {{"reason", text}};
    auto value = read_text_arg("archive_user", "reason", args);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, text);
  }
}

// Unlike a required argument, an optional one has nothing to refuse when its key cannot be found.
// That includes arguments that are no object at all: for the text 5, find_arg reports no member
// and the result is none, where read_integer_arg would report a missing key.
TEST(PlainArguments, ExcludeIdAbsentOrNullIsNone) {
  const struct {
    const char* args;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {R"({})", std::nullopt},
      {R"({"excludeId":null})", std::nullopt},
      {R"({"excludeId":12})", 12},
      {R"(5)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto value = read_optional_integer_arg("check_duplicate_support_record", "excludeId",
                                           json::parse(c.args));
    // The result has two layers. This line checks the outer one, that reading did not fail; the
    // next compares the inner optional, where none is a valid answer.
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, c.expected);
  }
}

// A member whose key matches no field is passed over before any conversion, so its kind does not
// matter. The sample relies on this: "display_name":5 would be refused as a wrong kind if keys
// were matched against the C++ member names. At the top level only "input" is looked up, so "app"
// and "auth" are not examined.
TEST(UserInputReading, ObjectWithOtherMembersIsReadAndTheyHaveNoEffect) {
  const json args = json::parse(R"({"input":{
      "endDate":"", "startDate":"2024-04-01", "status":"active", "note":"メモ",
      "kana":"ヤマダ", "realName":"山田 太郎", "displayName":"  山田さん ",
      "display_name":5, "extra":{"nested":[1,2]}, "zzz":null}, "app":"ignored", "auth":1})");
  auto input = read_record_arg<UserInput>("create_user", "input", args);
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(input->display_name, "  山田さん ");
  EXPECT_EQ(input->real_name, "山田 太郎");
  EXPECT_EQ(input->kana, "ヤマダ");
  EXPECT_EQ(input->note, "メモ");
  EXPECT_EQ(input->status, "active");
  EXPECT_EQ(input->start_date, "2024-04-01");
  EXPECT_EQ(input->end_date, "");
}

// All seven fields are texts, so the compiler cannot notice two entries swapped in the record's
// shape table. Each position therefore holds a different value, and a swap makes two expectations
// fail. "s" and "e" pass as dates because reading checks only the kind.
TEST(UserInputReading, ArrayFormTakesFieldsByPosition) {
  const json args = json::parse(R"({"input":["d","r","k","n","paused","s","e"]})");
  auto input = read_record_arg<UserInput>("update_user", "input", args);
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(input->display_name, "d");
  EXPECT_EQ(input->real_name, "r");
  EXPECT_EQ(input->kana, "k");
  EXPECT_EQ(input->note, "n");
  EXPECT_EQ(input->status, "paused");
  EXPECT_EQ(input->start_date, "s");
  EXPECT_EQ(input->end_date, "e");
}

TEST(StaffMemberInputReading, NegativeOrderAndBooleansAreReadInBothForms) {
  // Both texts describe the same record, so one set of expectations serves the two forms and shows
  // that they convert fields alike.
  for (const char* text : {R"({"input":{"staffCode":"","displayName":"佐藤","sortOrder":-1,"memo":"","isArchived":true}})",
                           R"({"input":["","佐藤",-1,"",true]})"}) {
    SCOPED_TRACE(text);
    auto input = read_record_arg<StaffMemberInput>("create_staff_member", "input", json::parse(text));
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_EQ(input->staff_code, "");
    EXPECT_EQ(input->display_name, "佐藤");
    EXPECT_EQ(input->sort_order, -1);
    EXPECT_EQ(input->memo, "");
    EXPECT_TRUE(input->is_archived);
  }
}

// Optional means something different in the two forms. In an object the member may be left out or
// be null; in an array its place must be filled, and null is how to say none. An empty string is a
// value of its own and must not turn into none.
TEST(SupportRecordInputReading, ExpectedUpdatedAtIsOptionalInObjectsAndNullableInArrays) {
  // Fourteen of the fifteen elements, with the array and the object left open; each use appends
  // the last element and the closing "]}".
  const std::string array_prefix =
      R"({"input":[9223372036854775807,"2024-05-01","present","09:00","15:00","w","good","calm","p","a","d","s","n",2)";
  const struct {
    std::string args;
    std::optional<std::string> expected;
  } cases[] = {
      {record_input_with(R"("userId":1)"), std::nullopt},
      {record_input_with(R"("userId":1,"expectedUpdatedAt":null)"), std::nullopt},
      {record_input_with(R"("userId":1,"expectedUpdatedAt":"2024-05-01 10:00:00.000")"),
       "2024-05-01 10:00:00.000"},
      {array_prefix + ",null]}", std::nullopt},
      {array_prefix + R"(,""]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto input = read_record_arg<SupportRecordInput>("update_support_record", "input",
                                                  json::parse(c.args));
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_EQ(input->expected_updated_at, c.expected);
    // The object and array samples carry the same date, attendance code and staff id, which is why
    // these three can be checked for every row.
    EXPECT_EQ(input->record_date, "2024-05-01");
    EXPECT_EQ(input->attendance_code, "present");
    EXPECT_EQ(input->staff_id, 2);
  }
  // The array form is read once more for the fields that the loop does not check. Its user id is
  // the largest signed 64-bit value, which shows that a record field has the same range as a plain
  // integer argument.
  auto from_array = read_record_arg<SupportRecordInput>("create_support_record", "input",
                                                     json::parse(array_prefix + ",null]}"));
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(from_array->user_id, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(from_array->work_content, "w");
  EXPECT_EQ(from_array->condition_code, "good");
  EXPECT_EQ(from_array->mood_code, "calm");
  EXPECT_EQ(from_array->person_words, "p");
  EXPECT_EQ(from_array->achievements, "a");
  EXPECT_EQ(from_array->difficulties, "d");
  EXPECT_EQ(from_array->staff_support, "s");
  EXPECT_EQ(from_array->next_note, "n");
}

TEST(FilterReading, EmptyObjectIsNoFilterAndGivenFieldsAreKept) {
  auto none = read_record_arg<SupportRecordFilters>("list_support_records", "filters",
                                                 json::parse(R"({"filters":{}})"));
  ASSERT_TRUE(none.has_value()) << none.error();
  // Each operand asks whether an optional holds a value, not what the value is. A field wrongly
  // set to 0 or to an empty text would therefore be caught as well.
  EXPECT_FALSE(none->month || none->record_date || none->user_id || none->attendance_code);

  // A null filter reads the same as one left out, and the unknown member "other" is ignored. The
  // result differs from the empty filter only in month and user_id.
  auto some = read_record_arg<SupportRecordFilters>(
      "list_support_records", "filters",
      json::parse(R"({"filters":{"month":"2024-05","userId":3,"attendanceCode":null,"other":1}})"));
  ASSERT_TRUE(some.has_value()) << some.error();
  // Comparing an optional with a plain value is true only if it holds that value, so presence and
  // content are checked at once.
  EXPECT_EQ(some->month, "2024-05");
  EXPECT_EQ(some->record_date, std::nullopt);
  EXPECT_EQ(some->user_id, 3);
  EXPECT_EQ(some->attendance_code, std::nullopt);

  auto audit_none = read_record_arg<AuditLogFilters>("list_audit_logs", "filters",
                                                  json::parse(R"({"filters":{}})"));
  ASSERT_TRUE(audit_none.has_value()) << audit_none.error();
  EXPECT_FALSE(audit_none->start_date || audit_none->end_date || audit_none->actor_staff_id ||
               audit_none->entity_type || audit_none->action || audit_none->user_id ||
               audit_none->keyword);

  // The array form needs all seven places although each of these filters is optional. The two
  // staff and user ids differ (4 in the third place, 7 in the sixth), so a mix-up of these integer
  // fields would be noticed.
  auto audit = read_record_arg<AuditLogFilters>(
      "list_audit_logs", "filters",
      json::parse(R"({"filters":["2024-05-01","2024-05-31",4,"user","user.create",7,"山田"]})"));
  ASSERT_TRUE(audit.has_value()) << audit.error();
  EXPECT_EQ(audit->start_date, "2024-05-01");
  EXPECT_EQ(audit->end_date, "2024-05-31");
  EXPECT_EQ(audit->actor_staff_id, 4);
  EXPECT_EQ(audit->entity_type, "user");
  EXPECT_EQ(audit->action, "user.create");
  EXPECT_EQ(audit->user_id, 7);
  EXPECT_EQ(audit->keyword, "山田");
}

TEST(PasswordInputReading, TextsAreKeptWithTheirSpaces) {
  // The confirmation is written before the password, which has no effect because object members
  // are matched by key. Trimming either text would change the password the user typed, so the
  // blanks have to survive.
  auto setup = read_record_arg<PasswordSetupInput>(
      "setup_password", "input",
      json::parse(R"({"input":{"passwordConfirmation":" pw ","password":" pw "}})"));
  ASSERT_TRUE(setup.has_value()) << setup.error();
  EXPECT_EQ(setup->password, " pw ");
  EXPECT_EQ(setup->password_confirmation, " pw ");

  // The new password and its confirmation differ here, and the record is still read: the reader
  // checks only that each is a string and does not compare them. The three distinct texts also
  // show that each position reaches its own field.
  auto change = read_record_arg<PasswordChangeInput>("change_password", "input",
                                                  json::parse(R"({"input":["old","new","new2"]})"));
  ASSERT_TRUE(change.has_value()) << change.error();
  EXPECT_EQ(change->current_password, "old");
  EXPECT_EQ(change->new_password, "new");
  EXPECT_EQ(change->new_password_confirmation, "new2");
}

}  // namespace
}  // namespace tv
