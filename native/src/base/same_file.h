// Whether two paths name one file, whatever their spelling: through a link, a hard link,
// "..", a doubled slash or a folder reached another way; where a chain of links leads;
// and whether a path lies inside a given folder.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "base/data_folder_source.h"

namespace tv {

// True when `a` and `b` name the same file. Where both exist (links followed), the same
// device and inode; where either does not exist yet, the same file name in the same
// folder, the folders compared by device and inode. False when neither can be told.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Where the symbolic links at `path` lead: `path` itself when it is no link (or nothing
// is there), else the name the last link of the chain names, each relative link read
// from the folder it lies in (the end need not exist). The folders on the way are left
// as written: only the last component is followed. `too_many_symbolic_link_levels` for
// a chain of more than 40 links (a loop).
std::expected<std::filesystem::path, std::error_code> final_link_target(const std::filesystem::path& path);

// True when `path` lies at or below the folder `folder`: the folder `path` names (when
// it is one) or the folder it would be made in, or any folder above that, is `folder`
// by device and inode. The path is read as the system reads it, links and ".." included;
// components that do not exist yet are taken off the end, and a path that climbs with
// ".." through such a component counts as inside, since where it lands cannot be told.
bool is_at_or_below_folder(const std::filesystem::path& path, const FolderIdentity& folder);

}  // namespace tv
