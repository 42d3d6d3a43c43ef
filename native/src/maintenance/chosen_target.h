// Where a file the user chose lands, resolved once: the links at its name followed once,
// the folder of the file they lead to opened once and held, and that folder checked to
// lie outside the data folder. The write then goes through the held folder alone, so a
// link or a folder swapped after the check never leads it anywhere else. And, for a file
// written in place, whether it is one of the data folder's files under another name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/data_folder_source.h"
#include "maintenance/file_operations.h"
#include "maintenance/held_folder.h"

namespace tv {

// The folder a chosen file lands in, held, and the file's name in it.
struct ChosenTarget {
  HeldFolder folder;
  std::filesystem::path name;
};

// How a chosen path is read.
struct ChosenTargetRules {
  // The links at the final name are followed (a file that is replaced is written where
  // they lead); else the name is taken as it is (a name that must stay free).
  bool follow_link_at_name = true;
  // Missing folders on the way are made (each only in a folder outside the data folder);
  // else a missing folder fails.
  bool make_missing_folders = false;
};

// How deep the folders a user made in the data folder are walked, and how many at most.
// The program's own folders are found by name instead, so these bounds never hide one of
// them, however many folders stand beside it.
inline constexpr int kDataFolderDepth = 4;
inline constexpr std::size_t kDataFolderFolders = 256;

// Why a chosen path cannot be written: it lands in the data folder (`refused`), or it
// cannot be resolved (`error`: a path that is not absolute or names no file is
// `invalid_argument`, else the system's error).
struct ChosenTargetError {
  bool refused = false;
  std::error_code error;
};

// Resolves `path` (see above). Refused where the folder the file lands in is the data
// folder of `data`, its safety folder (the folder at its name, or the one its link leads
// to), or one of the folders a user made in the data folder, or lies below one of them:
// each known by device and inode, so that a bind mount or any other path to it is told,
// and compared with the held folder and each one above it; a folder not made yet is
// judged by the folder it would be made in. The data folder and its safety folder are
// found by name, however many folders stand beside them; the folders a user made, by a
// walk within the bounds above. Refused too where the name is one of the
// data folder's files under another name (see is_data_folder_file), and when the data
// folder was pinned but could not be opened, or its safety folder stands there but
// cannot be opened, so nothing can be told. Components are read as the system reads
// them for a plain write: links followed (in a sticky shared folder only where the
// kernel would follow them, see kernel_follows_link; one it would not is `EACCES`), ".."
// the folder above the one reached.
std::expected<ChosenTarget, ChosenTargetError> resolve_chosen_target(const DataFolderSource& data,
                                                                     const std::filesystem::path& path,
                                                                     ChosenTargetRules rules,
                                                                     FileOperations& files = system_file_operations());

// True when `file` (a stat of a file about to be written in place) is one of the files
// of the data folder of `data` under another name: the same device and inode as a file
// directly in the data folder (the live file, its journals, the developer log, a
// restore's working files) or in its safety folder (the safety copies), each listed to
// its end however many entries it holds; or as a file directly in a folder a user made
// in the data folder, as far as the walk above reaches. True also when the data folder
// cannot be opened while it is pinned, or it or its safety folder cannot be listed,
// since nothing can be told then.
bool is_data_folder_file(const DataFolderSource& data, const struct stat& file);

// The same for the data folder held open as `data_folder`.
bool is_data_folder_file(const HeldFolder& data_folder, const struct stat& file);

}  // namespace tv
