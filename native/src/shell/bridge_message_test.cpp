// Tests of the bridge's text: reading posted calls (the arguments keep the page's exact
// bytes) and writing the envelopes the page's bridge script reads.
#include "shell/bridge_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

// One accepted text with the decoded command and the raw argument text it must give.
struct CallCase {
  std::string text;
  std::string command;
  std::string args_json;
};

TEST(BridgeMessage, ReadsCallsAndKeepsTheArgumentBytes) {
  const CallCase cases[] = {
      {R"({"command":"get_app_info","args":{}})", "get_app_info", "{}"},
      {R"({"command":"get_app_info"})", "get_app_info", "{}"},
      {R"({"command":"set_auto_lock_minutes","args":{"minutes":5.0}})", "set_auto_lock_minutes",
       R"({"minutes":5.0})"},
      {R"({"command":"get_user","args":{"id":123456789012345678901234567890}})", "get_user",
       R"({"id":123456789012345678901234567890})"},
      {R"({"command":"x","args":{"a":"\ud800","a":"\u00e9"}})", "x", R"({"a":"\ud800","a":"\u00e9"})"},
      {" { \"args\" : [1, {\"a\":null}] ,\n \"command\" : \"x\" } ", "x", "[1, {\"a\":null}]"},
      {R"({"command":"x","args":null})", "x", "null"},
      {R"({"command":"\u0067et_app_info"})", "get_app_info", "{}"},
      // The last of repeated members counts, whatever the earlier ones held.
      {R"({"command":"first","command":"last"})", "last", "{}"},
      {R"({"command":1,"command":"list_users"})", "list_users", "{}"},
      {R"({"command":["x"],"args":5,"command":"list_users","args":{"a":1}})", "list_users", R"({"a":1})"},
      {R"({"command":"\ud800","command":"list_users"})", "list_users", "{}"},
      {R"({"args":{"a":1},"command":"x","args":null})", "x", "null"},
      {R"({"command":"x","options":{"ignored":true},"args":"text"})", "x", R"("text")"},
      {"{\"command\":\"\xe3\x83\x88\"}", "\xe3\x83\x88", "{}"},
  };
  for (const auto& c : cases) {
    auto call = parse_bridge_call(c.text);
    ASSERT_TRUE(call.has_value()) << c.text;
    EXPECT_EQ(call->command, c.command) << c.text;
    EXPECT_EQ(call->args_json, c.args_json) << c.text;
  }
}

TEST(BridgeMessage, RefusesTextsThatAreNoCall) {
  // The texts fail at different stages. Some are no object at all; "{}" is read to its end and
  // fails only for want of a command; others have a command of the wrong kind or one that cannot
  // be decoded. The rest break JSON's grammar: a leading zero as in 01, a comma with no member
  // after it, a missing brace or colon, an unquoted key, or a second value behind the object.
  const std::string cases[] = {
      "",
      "null",
      "[]",
      R"("get_app_info")",
      "{}",
      R"({"args":{}})",
      R"({"command":5})",
      R"({"command":null})",
      R"({"command":["x"]})",
      R"({"command":"\ud800"})",
      // The last "command" is the one judged.
      R"({"command":"list_users","command":1})",
      R"({"command":"list_users","command":null})",
      R"({"command":"list_users","command":{"a":"x"}})",
      R"({"command":"list_users","command":"\ud800"})",
      R"({"command":"x","args":})",
      R"({"command":"x","args":{"a":1,}})",
      R"({"command":"x","args":[01]})",
      R"({"command":"x")",
      R"({"command":"x",})",
      R"({"command":"x"} {})",
      R"({"command" "x"})",
      R"({command:"x"})",
  };
  for (const auto& text : cases) {
    auto call = parse_bridge_call(text);
    ASSERT_FALSE(call.has_value()) << text;
    EXPECT_EQ(call.error(), kMalformedCallText) << text;
  }
}

// A NUL byte belongs to no JSON text: a call is refused wherever one stands, even after
// a complete call.
TEST(BridgeMessage, RefusesTextsHoldingANulByte) {
  using namespace std::string_literals;
  // The s suffix keeps the full length; a plain literal would end at its first NUL, and the first
  // case would shrink to a valid call. When adding cases, put no digit from 0 to 7 right after
  // "\0", since it would be read as part of the same escape.
  const std::string cases[] = {
      "{\"command\":\"list_users\"}\0"s,
      "{\"command\":\"list_users\",\"args\":{}}\0 trailing garbage {["s,
      "{\"command\":\"list_users\",\"args\":{}\0}"s,
      "{\"command\":\"list_users\",\"args\":\"a\0b\"}"s,
      "\0{\"command\":\"list_users\"}"s,
  };
  for (const auto& text : cases) {
    auto call = parse_bridge_call(text);
    // Printed through PrintToString so that the NUL and what follows it show up in a failure
    // message.
    ASSERT_FALSE(call.has_value()) << ::testing::PrintToString(text);
    EXPECT_EQ(call.error(), kMalformedCallText);
  }
}

TEST(BridgeMessage, RefusalsAreBareTextErrors) {
  // Quotes, a backslash and a newline all need escaping in JSON, so text pasted in unescaped would
  // not parse back to the same value.
  const std::string envelope = refusal_envelope_text("a \"quoted\" \\ text\n");
  const nlohmann::json parsed = nlohmann::json::parse(envelope);
  EXPECT_EQ(parsed, (nlohmann::json{{"ok", false}, {"error", "a \"quoted\" \\ text\n"}}));
  // The parsed comparison above ignores member order and spacing. This pins both, and the quote
  // after "error": shows that the error is a bare string, not an object.
  EXPECT_TRUE(envelope.starts_with(R"({"ok":false,"error":")"));
}

}  // namespace
}  // namespace tv
