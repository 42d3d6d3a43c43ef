// The per-user application data folder on Linux: the XDG user data folder (as GLib
// resolves it: $XDG_DATA_HOME, else ~/.local/share) joined with the application
// identifier. The folder is only named here; the record store creates it when needed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "commands/application.h"

namespace tv {

// The application's folder under `user_data_dir`; an error text when that names no
// absolute folder (null, empty or relative), since a relative folder would move with the
// working directory.
std::expected<std::filesystem::path, std::string> data_folder_under(const char* user_data_dir);

// The resolver handed to the Application: data_folder_under(g_get_user_data_dir()).
DataFolderResolver user_data_folder_resolver();

}  // namespace tv
