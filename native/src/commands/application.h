// The application handle: what every command is given by the host that runs it (the
// window or the test host). It resolves the per-user data folder, reaches the native
// file dialogs and owns the one piece of run-time state, the lock state.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/auth_state.h"

namespace tv {

// One file-type filter of a file dialog: a display name and its extensions (no dots).
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// What a file dialog answered: nothing (dismissed), a file path, or a location that the
// platform could give only as a URI (which may or may not name a usable local file).
struct DialogAnswer {
  enum class Kind { Dismissed, Path, Uri };
  Kind kind = Kind::Dismissed;
  std::string text;  // the path or the URI; empty when dismissed

  static DialogAnswer dismissed() { return {}; }
  static DialogAnswer path(std::string p) { return {Kind::Path, std::move(p)}; }
  static DialogAnswer uri(std::string u) { return {Kind::Uri, std::move(u)}; }
};

// The native save and open dialogs. Both block the calling thread until the user
// answers; they are called only from the worker threads of the dialog commands.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual DialogAnswer save_file(const DialogFilter& filter,
                                 const std::optional<std::string>& default_name) = 0;
  virtual DialogAnswer open_file(const DialogFilter& filter) = 0;
};

// Resolves the per-user application data folder; an error text when the platform
// cannot name one.
using DataFolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

class Application {
 public:
  Application(DataFolderResolver data_folder, DialogService& dialogs)
      : data_folder_(std::move(data_folder)), dialogs_(dialogs) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::expected<std::filesystem::path, std::string> data_folder() const { return data_folder_(); }

  // The system clock in whole Unix seconds; 0 when it reads before 1970.
  std::uint64_t now_unix_seconds() const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  }
  // Replaces the clock (tests of the lock-out).
  void set_clock(std::function<std::chrono::system_clock::time_point()> clock) { clock_ = std::move(clock); }
  DialogService& dialogs() const { return dialogs_; }
  AuthState& auth() { return auth_; }

 private:
  DataFolderResolver data_folder_;
  DialogService& dialogs_;
  std::function<std::chrono::system_clock::time_point()> clock_ = [] { return std::chrono::system_clock::now(); };
  AuthState auth_;
};

}  // namespace tv
