// File names made from text and shown as text: the characters a file name cannot hold
// replaced, and the name of a written file as it goes into a reply.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace tv {

// The files SQLite keeps beside a database file: its path followed by one of these.
inline constexpr std::array<std::string_view, 3> kSqliteSideFileSuffixes{"-journal", "-wal", "-shm"};

// Appends `text` to `out` with `"*/:<>?\|`, the characters below U+0020 and those from
// U+007F to U+009F replaced by '_'. Nothing is trimmed or shortened; bytes that are not
// valid UTF-8 are passed on unchanged.
void sanitize_file_name(std::string_view text, std::string& out);

// The last component of `path` when it is a file name that is valid UTF-8; `fallback`
// otherwise.
std::string written_file_name(const std::filesystem::path& path, std::string_view fallback);

}  // namespace tv
