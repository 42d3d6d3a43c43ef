// The data folder is the account's alone: the records in it are personal data of the
// most sensitive kind, so no other local account may read or change any of it. The data
// folder, and every folder made on the way to it, is made 0700 (as the XDG base-directory
// convention asks of a program's data folders), and every file and folder the program
// makes inside it 0600 / 0700, whatever the process's umask. Files the person places in
// folders of their own (exports, backups) are not made here: they are made as a plain
// write makes them.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

namespace tv {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Makes `path` (relative to the folder open at `at`, or to the working folder for
// AT_FDCWD; an absolute path from the root) with every missing folder on the way, each
// made in the one above it, held open, and given exactly kPrivateFolderMode, whatever the
// umask. A folder that exists already is left as it is (its mode included); a component
// that is no folder fails with the system's error (ENOTDIR).
std::expected<void, std::error_code> create_private_folders(int at, const std::filesystem::path& path);

// Takes every access of others away from the entry `name` of the folder open at `at`
// (mode & 0700), where it is a regular file or a folder of this process's account on the
// folder's own device (`device`) that anybody else may reach now. A link, a mount, a
// pipe, another account's entry or a missing one is left as it is. True when the entry
// was narrowed.
bool narrow_to_owner(int at, const char* name, dev_t device);

}  // namespace tv
