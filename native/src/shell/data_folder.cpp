// Naming the per-user application data folder (see data_folder.h).
#include "shell/data_folder.h"

#include <glib.h>

#include "config/application_context.h"

namespace tv {

std::expected<std::filesystem::path, std::string> data_folder_under(const char* user_data_dir) {
  if (user_data_dir == nullptr || *user_data_dir == '\0') {
    return std::unexpected(std::string("the per-user data folder is unknown"));
  }
  std::filesystem::path base(user_data_dir);
  if (!base.is_absolute()) {
    return std::unexpected(std::string("the per-user data folder is not an absolute path: ") + user_data_dir);
  }
  return base / std::string(kAppIdentifier);
}

DataFolderResolver user_data_folder_resolver() {
  // g_get_user_data_dir() is computed once and is safe to call from any thread.
  return [] { return data_folder_under(g_get_user_data_dir()); };
}

}  // namespace tv
