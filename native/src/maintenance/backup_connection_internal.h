// The step of the backup code's read-only open that its tests reach directly: the
// "file:" name it hands to SQLite. Not for other callers: they open files through
// backup_connection.h.
#pragma once

#include <filesystem>
#include <string>

namespace tv {

// The "file:" name with "?immutable=1" that open_file_read_only hands to SQLite.
std::string immutable_file_uri(const std::filesystem::path& file);

}  // namespace tv
