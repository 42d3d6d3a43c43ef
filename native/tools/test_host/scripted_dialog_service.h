// The test host's file dialogs: no window opens; each dialog takes the next answer from a
// queue that the tests fill, and every dialog shown is recorded so the tests can see
// which filter and default name a command offered.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/application.h"

namespace tv::test_host {

// One dialog as a command showed it.
struct DialogCall {
  enum class Kind { Save, Open };
  Kind kind = Kind::Save;
  DialogFilter filter;
  std::optional<std::string> default_name;  // always none for an open dialog
};

class ScriptedDialogService : public DialogService {
 public:
  // Appends the answers of a JSON array, each null (dismissed), {"path": text} or
  // {"uri": text}; all of them, or none and a message when any element is not one of
  // these. Returns how many answers are waiting afterwards.
  std::expected<std::size_t, std::string> append_answers(std::string_view json_array);

  // Every dialog shown so far, in order, as a JSON array of
  // {"kind": "save"|"open", "filterName", "extensions", "defaultName" (text or null)}.
  std::string calls_json() const;

  // Record the call, then answer with the next queued answer; dismissed when none waits.
  DialogAnswer save_file(const DialogFilter& filter,
                         const std::optional<std::string>& default_name) override;
  DialogAnswer open_file(const DialogFilter& filter) override;

 private:
  DialogAnswer answer(DialogCall call);

  mutable std::mutex mutex_;
  std::deque<DialogAnswer> answers_;
  std::vector<DialogCall> calls_;
};

}  // namespace tv::test_host
