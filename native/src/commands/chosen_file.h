// The file a native dialog chose: the local path behind its answer, and the write of a
// finished file to that path.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/application.h"

namespace tv {

// The local path a dialog answered: the path as given, or the path of a usable file URL.
// None when the dialog was dismissed or the location is no local file (an empty path,
// or one holding a NUL byte, included). A usable file URL has an empty host or
// "localhost" (compared without regard to case) and an absolute path, which is
// percent-decoded (a '%' not followed by two hex digits stays as it is) and must not
// decode to a NUL byte; its query and fragment are left out.
std::optional<std::filesystem::path> dialog_answer_path(const DialogAnswer& answer);

// Creates the file, or empties an existing one, and writes `content` in full, with no
// temporary file. False when the file cannot be opened, written or closed; a write that
// fails part-way leaves what was written.
bool write_file_contents(const std::filesystem::path& path, std::string_view content);

}  // namespace tv
