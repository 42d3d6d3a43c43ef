// The application handle: what every command is given by the host that runs it (the
// window or the test host). It resolves the per-user data folder, reaches the native
// file dialogs and owns the one piece of run-time state, the lock state. The floors
// below the commands see only its data folder, as a DataFolderSource.
#pragma once

#include <utility>

#include "base/data_folder_source.h"
#include "base/dialogs.h"
#include "commands/auth_state.h"

namespace tv {

class Application : public DataFolderSource {
 public:
  Application(DataFolderResolver data_folder, DialogService& dialogs)
      : DataFolderSource(std::move(data_folder)), dialogs_(dialogs) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  DialogService& dialogs() const { return dialogs_; }
  AuthState& auth() { return auth_; }

 private:
  DialogService& dialogs_;
  AuthState auth_;
};

}  // namespace tv
