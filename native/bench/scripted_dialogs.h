// A dialog service for the benchmark: every save dialog answers the path it was last
// given, as a user choosing the same file each time would; open dialogs are dismissed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/application.h"

namespace tv::bench {

class ScriptedSaveDialog : public DialogService {
 public:
  void answer_with(const std::filesystem::path& path) { path_ = path.string(); }

  DialogAnswer save_file(const DialogFilter&, const std::optional<std::string>&) override {
    return DialogAnswer::path(path_);
  }
  DialogAnswer open_file(const DialogFilter&) override { return DialogAnswer::dismissed(); }

 private:
  std::string path_;
};

}  // namespace tv::bench
