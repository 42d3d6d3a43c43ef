// The file a native dialog chose: the local path behind its answer, and whether that
// path may be written: never one of the application's own files, never anything inside
// the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/data_folder_source.h"
#include "commands/application.h"

namespace tv {

// The local path a dialog answered: the path as given, or the path of a usable file URL.
// None when the dialog was dismissed or the location is no local file (an empty path,
// or one holding a NUL byte, included). A usable file URL has an empty host or
// "localhost" (compared without regard to case) and an absolute path, which is
// percent-decoded (a '%' not followed by two hex digits stays as it is) and must not
// decode to a NUL byte; its query and fragment are left out.
std::optional<std::filesystem::path> dialog_answer_path(const DialogAnswer& answer);

// True when `path` names one of the application's own files in the data folder: the
// live database, its "-journal", "-wal" or "-shm" file, or the developer log, whatever
// the spelling (a link, another path to the folder) and whether or not the file exists
// yet. False when the data folder cannot be resolved (nothing can be opened then).
bool is_application_file(const DataFolderSource& data, const std::filesystem::path& path);

// The device and inode of the data folder, the one place where the commands ask for
// them; none when the folder cannot be resolved or does not stand.
std::optional<FolderIdentity> data_folder_identity(const DataFolderSource& data);

// True when nothing may be written at `path`: it is, or its chain of links leads to,
// one of the application's own files (is_application_file), or a file at or below the
// data folder (by device and inode of each folder up the chain, so no spelling or link
// gets there, a folder that does not exist yet included).
bool is_refused_target(const DataFolderSource& data, const std::filesystem::path& path);

}  // namespace tv
