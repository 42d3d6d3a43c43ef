// The developer log: one line per internal failure, appended to developer.log in the data
// folder. Nothing reads it; nothing that goes wrong while writing it reaches the user.
#pragma once

#include <string>
#include <string_view>

#include "base/data_folder_source.h"

namespace tv {

inline constexpr std::string_view kDeveloperLogFileName = "developer.log";

// The line written for one failure: "occurred_at={seconds}\terror_code={code}\toperation={op}\n".
std::string developer_log_line(std::string_view seconds, std::string_view code, std::string_view operation);

// Appends one line for `code` and `operation`, creating the file when missing (and the
// folder, unless the source is pinned); in a pinned folder through its held descriptor. Never fails towards its caller: every failure is ignored. The line goes out in
// one append-mode write, so concurrent writers never mix their lines.
void write_developer_log(const DataFolderSource& data, std::string_view code, std::string_view operation);

}  // namespace tv
