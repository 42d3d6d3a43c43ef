// The file a native dialog chose: the local path behind its answer. Whether that path
// may be written is told where it is resolved for the write (see
// maintenance/chosen_target.h): never anything inside the data folder, never one of its
// files under another name.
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

}  // namespace tv
