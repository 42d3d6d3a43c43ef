// The file dialogs of every program that stands in for a person at the window: the unit
// tests, the test host and the benchmark. No window opens; each dialog records how it was
// asked and takes the next answer from a queue the caller fills. Header-only; never in
// the application.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"

namespace tv::test {

// Dialogs that hand out the answers queued in them and remember what they were asked.
// Once the queue is empty a dialog answers `standing_answer`: dismissed, unless the caller
// sets one (the benchmark answers every save with the same file).
//
// A test that runs its dialogs on its own thread reads and sets the fields directly while
// no dialog is shown; a caller whose dialogs run on other threads (the test host) goes
// through append() and recorded_calls(), which hold the same lock as the dialogs.
class ScriptedDialogs : public DialogService {
 public:
  // One dialog as a command showed it.
  struct Call {
    std::string kind;  // "save" or "open"
    DialogFilter filter;
    std::optional<std::string> default_name;  // always none for an open dialog
  };

  DialogAnswer save_file(const DialogFilter& filter, const std::optional<std::string>& default_name) override {
    record({"save", filter, default_name});
    if (while_open) while_open();
    return next();
  }
  DialogAnswer open_file(const DialogFilter& filter) override {
    record({"open", filter, std::nullopt});
    if (on_open) on_open();
    return next();
  }

  // Queues `more` behind the answers already waiting; returns how many wait now.
  std::size_t append(std::vector<DialogAnswer> more) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (DialogAnswer& answer : more) answers.push_back(std::move(answer));
    return answers.size();
  }
  // A copy of every dialog shown so far, in order.
  std::vector<Call> recorded_calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls;
  }

  std::deque<DialogAnswer> answers;
  DialogAnswer standing_answer = DialogAnswer::dismissed();
  std::vector<Call> calls;
  std::function<void()> while_open;  // what happens in the app while a save dialog waits
  std::function<void()> on_open;     // runs when an open dialog is shown, before it answers

 private:
  void record(Call call) {
    std::lock_guard<std::mutex> guard(mutex_);
    calls.push_back(std::move(call));
  }
  DialogAnswer next() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (answers.empty()) return standing_answer;
    DialogAnswer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }

  mutable std::mutex mutex_;
};

}  // namespace tv::test
