// Helpers for tests that need a data folder: a temporary folder that removes itself,
// and an application handle whose data folder is a given path (or cannot be resolved)
// and whose file dialogs are always dismissed. Header-only; for tests alone.
#pragma once

#include <stdlib.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "commands/application.h"

namespace tv::test {

// A fresh, empty folder under the system's temporary folder, removed with everything in
// it when the object is destroyed. path() is empty if the folder could not be made.
class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tv-test-XXXXXX").string();
    if (ec) return;
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder (not created).
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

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
  return std::make_unique<Application>(
      [folder = std::move(data_folder)]() -> std::expected<std::filesystem::path, std::string> {
        return folder;
      },
      dialogs);
}

// An application whose data folder cannot be resolved: data_folder() fails with `error`.
inline std::unique_ptr<Application> make_unresolvable_application(
    std::string error = "no data folder", DialogService& dialogs = dismissing_dialogs()) {
  return std::make_unique<Application>(
      [error = std::move(error)]() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(error);
      },
      dialogs);
}

}  // namespace tv::test
