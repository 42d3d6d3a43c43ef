// The native save and open dialogs of the window: GtkFileChooserNative, shown on the GTK
// main thread at the request of a dialog command's worker, which waits for the answer.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/application.h"

namespace tv {

struct DialogRequest;

class GtkDialogService final : public DialogService {
 public:
  // Made on the GTK main thread, which it remembers as the thread that shows dialogs.
  GtkDialogService() : main_thread_(std::this_thread::get_id()) {}
  GtkDialogService(const GtkDialogService&) = delete;
  GtkDialogService& operator=(const GtkDialogService&) = delete;

  // Main thread: the window the dialogs belong to (modal over it). Forgotten by itself
  // when the window goes away.
  void set_parent(GtkWindow* window);
  GtkWindow* parent() const { return parent_; }

  // Main thread: the folder the next dialog starts in, and the folder of a chosen file.
  std::string start_folder() const;
  void remember_folder(std::string folder) { last_folder_ = std::move(folder); }

  // Worker threads: show the dialog on the main thread and block until the user
  // answers. Titled "名前を付けて保存" or "開く"; one filter with the given name that
  // lists "*.EXT" in any ASCII case; it starts in the folder of the file last chosen
  // while the program runs, else in the user's documents folder, else home. The save
  // dialog proposes `default_name` and asks before overwriting. The answer is Dismissed, the
  // chosen file's local path, or its URI when it has no local path. Dismissed at once
  // when called on the main thread (it would wait on itself) or after shut_down.
  DialogAnswer save_file(const DialogFilter& filter, const std::optional<std::string>& default_name) override;
  DialogAnswer open_file(const DialogFilter& filter) override;

  // Main thread, once the event loop has ended: every dialog still waiting, and every
  // later request, is answered Dismissed, so that no worker waits forever for a loop
  // that no longer runs.
  void shut_down();

 private:
  DialogAnswer ask(std::shared_ptr<DialogRequest> request);

  const std::thread::id main_thread_;
  GtkWindow* parent_ = nullptr;  // main thread only
  std::string last_folder_;      // main thread only; empty until a file is chosen
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::shared_ptr<DialogRequest>> waiting_;
};

}  // namespace tv
