// The arguments of a command call: the seven argument records and the plain arguments,
// read from the call's parsed JSON object strictly by JSON kind. Reading checks shape only
// (key present, right kind, integers in range); texts are kept exactly as sent and the
// operations validate contents later. A value that cannot be read gives the whole
// invalid-argument text "invalid args `{key}` for command `{command}`: {detail}", which
// the dispatcher answers as a bare JSON string before any gate runs.
//
// The argument object is a plain nlohmann::json so that its members are visited in
// ascending UTF-8 byte order of their keys, which decides which of several faults is
// reported. A value that is not an object is read as an object without members.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/argument_records.h"

namespace tv {

// Parses the raw JSON text of a call's arguments as nlohmann::json::parse does without
// exceptions (a discarded value for text that is not JSON), with two differences: an
// integer written without fraction or exponent that lies beyond both 64-bit ranges is
// kept with its digits as written (the plain parser turns it into a floating-point
// number), so that reading refuses it as an integer out of range; and a text holding a
// NUL byte anywhere is no JSON (the plain parser ends its input at a NUL and would read
// what stands before it). The text must be exactly one JSON value: anything after it but
// whitespace refuses the whole text.
nlohmann::json parse_command_arguments(std::string_view text);

// The result of reading one argument: the value, or the whole invalid-argument text.
template <class T>
using ArgResult = std::expected<T, std::string>;

// A required text argument (reason, password, category, token): a JSON string only.
ArgResult<std::string> read_text_arg(std::string_view command, std::string_view key,
                                     const nlohmann::json& args);

// A required integer argument (id, staffId, minutes): a JSON integer in the signed
// 64-bit range; 5.0 and 2e1 are the wrong kind.
ArgResult<std::int64_t> read_integer_arg(std::string_view command, std::string_view key,
                                         const nlohmann::json& args);

// An optional integer argument (excludeId): absent or null give none.
ArgResult<std::optional<std::int64_t>> read_optional_integer_arg(std::string_view command,
                                                                 std::string_view key,
                                                                 const nlohmann::json& args);

// A required record argument, read by its type: one of the seven argument records of
// base/argument_records.h (UserInput, StaffMemberInput, SupportRecordInput,
// SupportRecordFilters, AuditLogFilters, PasswordSetupInput, PasswordChangeInput). Each
// accepts the object form (members by key) or the array form (fields by position, every
// field present); an absent key is refused.
template <class Record>
ArgResult<Record> read_record_arg(std::string_view command, std::string_view key, const nlohmann::json& args);

}  // namespace tv
