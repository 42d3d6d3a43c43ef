// The native file dialogs as the platform offers them: one filter, an optional default
// name, and an answer that is dismissed, a path or a location given only as a URI. The
// window and the test host each supply a service; the commands that ask for a file use it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace tv
