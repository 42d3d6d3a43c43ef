// Helpers for tests that need the application handle: one whose data folder is a given
// path (or cannot be resolved) and whose file dialogs are always dismissed, unless the
// test passes dialogs of its own. Header-only; for tests alone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "base/scripted_dialogs.h"
#include "store/test_folder.h"
#include "commands/application.h"

namespace tv::test {

// The dialogs of the applications made below unless a test passes its own: nothing is
// ever queued in them, so every dialog is dismissed.
inline ScriptedDialogs& dismissing_dialogs() {
  static ScriptedDialogs dialogs;
  return dialogs;
}

// An application whose data folder is `data_folder` (which need not exist yet). The
// dialogs default to the dismissing service; pass your own to script the answers (it
// must outlive the application).
inline std::unique_ptr<Application> make_application(std::filesystem::path data_folder,
                                                     DialogService& dialogs = dismissing_dialogs()) {
  return std::make_unique<Application>(resolver_of(std::move(data_folder)), dialogs);
}

// An application whose data folder cannot be resolved: data_folder() fails with `error`.
inline std::unique_ptr<Application> make_unresolvable_application(
    std::string error = "no data folder", DialogService& dialogs = dismissing_dialogs()) {
  return std::make_unique<Application>(failing_resolver(std::move(error)), dialogs);
}

}  // namespace tv::test
