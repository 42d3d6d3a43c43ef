// The test host's file dialogs as its HTTP routes speak of them: no window opens; the
// tests queue answers as a JSON array and read back, as JSON, every dialog a command
// showed (which filter and default name it offered). The dialogs themselves are the
// scripted dialogs every stand-in uses (base/scripted_dialogs.h).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/scripted_dialogs.h"

namespace tv::test_host {

// The answers of a JSON array, each null (dismissed), {"path": text} or {"uri": text};
// all of them, or a message naming the first element that is none of these.
std::expected<std::vector<DialogAnswer>, std::string> parse_dialog_answers(std::string_view json_array);

// The dialogs shown, in order, as a JSON array of
// {"kind": "save"|"open", "filterName", "extensions", "defaultName" (text or null)}.
std::string dialog_calls_json(const std::vector<test::ScriptedDialogs::Call>& calls);

}  // namespace tv::test_host
