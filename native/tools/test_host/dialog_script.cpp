// The JSON of the test host's dialog routes (see dialog_script.h).
#include "dialog_script.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace tv::test_host {

namespace {

// One element of the answers array, or a message naming what is wrong with it.
std::expected<DialogAnswer, std::string> parse_answer(const nlohmann::json& item, std::size_t index) {
  if (item.is_null()) return DialogAnswer::dismissed();
  // Exactly one member is allowed, so an object with both a path and a uri is refused instead of
  // one of them being preferred.
  if (item.is_object() && item.size() == 1) {
    auto path = item.find("path");
    if (path != item.end() && path->is_string()) return DialogAnswer::path(path->get<std::string>());
    auto uri = item.find("uri");
    if (uri != item.end() && uri->is_string()) return DialogAnswer::uri(uri->get<std::string>());
  }
  return std::unexpected("answer " + std::to_string(index) +
                         " is none of null, {\"path\": text}, {\"uri\": text}");
}

}  // namespace

std::expected<std::vector<DialogAnswer>, std::string> parse_dialog_answers(std::string_view json_array) {
  // With exceptions off, a malformed body comes back as a discarded value, which the next line
  // turns into a message.
  nlohmann::json parsed = nlohmann::json::parse(json_array, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::unexpected("the body is not JSON");
  if (!parsed.is_array()) return std::unexpected("the body is not a JSON array");
  std::vector<DialogAnswer> answers;
  answers.reserve(parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    // The first bad answer ends the parse and no partial list is returned. Positions count from 0:
    // [null, 5] reports answer 1.
    auto answer = parse_answer(parsed[i], i);
    if (!answer) return std::unexpected(answer.error());
    answers.push_back(std::move(*answer));
  }
  return answers;
}

std::string dialog_calls_json(const std::vector<test::ScriptedDialogs::Call>& calls) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const test::ScriptedDialogs::Call& call : calls) {
    // The ordered type writes the members in the order they are set here.
    nlohmann::ordered_json item;
    item["kind"] = call.kind;
    item["filterName"] = call.filter.name;
    item["extensions"] = call.filter.extensions;
    // A call without a default name still has the member, as null.
    item["defaultName"] = call.default_name ? nlohmann::ordered_json(*call.default_name)
                                            : nlohmann::ordered_json(nullptr);
    items.push_back(std::move(item));
  }
  // Writes everything on one line. Bytes that are not valid UTF-8 become the replacement
  // character; the default handler would throw on them.
  return items.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tv::test_host
