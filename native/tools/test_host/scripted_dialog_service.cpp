// The scripted dialog service of the test host: a queue of answers and a record of calls,
// both behind one mutex, since dialog commands run on worker threads of their own.
#include "scripted_dialog_service.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace tv::test_host {

namespace {

// One element of the answers array, or a message naming what is wrong with it.
std::expected<DialogAnswer, std::string> parse_answer(const nlohmann::json& item, std::size_t index) {
  if (item.is_null()) return DialogAnswer::dismissed();
  // Exactly one key is allowed, so an object holding both "path" and "uri", or an extra key, is
  // refused. A key of the wrong type, as in {"path": 3}, matches neither test and also ends at the
  // message below.
  if (item.is_object() && item.size() == 1) {
    auto path = item.find("path");
    if (path != item.end() && path->is_string()) return DialogAnswer::path(path->get<std::string>());
    auto uri = item.find("uri");
    if (uri != item.end() && uri->is_string()) return DialogAnswer::uri(uri->get<std::string>());
  }
  // The index counts from 0: a bad second element is reported as "answer 1".
  return std::unexpected("answer " + std::to_string(index) +
                         " is none of null, {\"path\": text}, {\"uri\": text}");
}

}  // namespace

// Every element is parsed into a local vector before the queue is touched, so a bad element leaves
// the queue as it was. The returned count includes answers left from earlier calls: 2 waiting plus
// 3 new gives 5.
std::expected<std::size_t, std::string> ScriptedDialogService::append_answers(
    std::string_view json_array) {
  // With exceptions off, malformed text yields a discarded value, which must be tested for before
  // the value is used.
  nlohmann::json parsed = nlohmann::json::parse(json_array, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::unexpected("the body is not JSON");
  if (!parsed.is_array()) return std::unexpected("the body is not a JSON array");
  std::vector<DialogAnswer> answers;
  answers.reserve(parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    auto answer = parse_answer(parsed[i], i);
    if (!answer) return std::unexpected(answer.error());
    answers.push_back(std::move(*answer));
  }
  std::lock_guard<std::mutex> guard(mutex_);
  for (DialogAnswer& answer : answers) answers_.push_back(std::move(answer));
  return answers_.size();
}

std::string ScriptedDialogService::calls_json() const {
  nlohmann::ordered_json calls = nlohmann::ordered_json::array();
  {
    // The lock covers only the copying of the record; the text is built after its release, so
    // dialogs are not held up by it.
    std::lock_guard<std::mutex> guard(mutex_);
    for (const DialogCall& call : calls_) {
      nlohmann::ordered_json item;
      item["kind"] = call.kind == DialogCall::Kind::Save ? "save" : "open";
      item["filterName"] = call.filter.name;
      item["extensions"] = call.filter.extensions;
      item["defaultName"] = call.default_name ? nlohmann::ordered_json(*call.default_name)
                                              : nlohmann::ordered_json(nullptr);
      calls.push_back(std::move(item));
    }
  }
  // Invalid UTF-8 in a recorded name is replaced in the output; the default handler would throw
  // here.
  return calls.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

DialogAnswer ScriptedDialogService::save_file(const DialogFilter& filter,
                                              const std::optional<std::string>& default_name) {
  return answer({DialogCall::Kind::Save, filter, default_name});
}

DialogAnswer ScriptedDialogService::open_file(const DialogFilter& filter) {
  return answer({DialogCall::Kind::Open, filter, std::nullopt});
}

// Recording and taking an answer happen under one lock, so concurrent dialogs receive answers in
// the order they are recorded. The call is recorded first, so a dialog dismissed for want of an
// answer still appears in the record.
DialogAnswer ScriptedDialogService::answer(DialogCall call) {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.push_back(std::move(call));
  if (answers_.empty()) return DialogAnswer::dismissed();
  // Moved out before pop_front, which destroys the element.
  DialogAnswer next = std::move(answers_.front());
  answers_.pop_front();
  return next;
}

}  // namespace tv::test_host
