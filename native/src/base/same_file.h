// Whether two paths name one file, whatever their spelling: through a link, a hard link,
// "..", a doubled slash or a folder reached another way.
#pragma once

#include <filesystem>

namespace tv {

// True when `a` and `b` name the same file. Where both exist (links followed), the same
// device and inode; where either does not exist yet, the same file name in the same
// folder, the folders compared by device and inode. False when neither can be told.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tv
