// Helpers for tests that need the application handle: one whose data folder is a given
// path (or cannot be resolved) and whose file dialogs are always dismissed, unless the
// test passes dialogs of its own. Header-only; for tests alone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/dialogs.h"
#include "store/test_folder.h"
#include "commands/application.h"

namespace tv::test {

// A dialog service that dismisses every dialog.
class DismissingDialogs : public DialogService {
 public:
  DialogAnswer save_file(const DialogFilter&, const std::optional<std::string>&) override {
    return DialogAnswer::dismissed();
  }
  DialogAnswer open_file(const DialogFilter&) override { return DialogAnswer::dismissed(); }
};

// The dismissing dialog service shared by the applications made below; it has no state.
inline DismissingDialogs& dismissing_dialogs() {
  static DismissingDialogs dialogs;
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
