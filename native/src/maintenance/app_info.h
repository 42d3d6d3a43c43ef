// The application information (product name, version, how the data is kept and
// protected) and the acknowledgement of the one-time usage notice, kept per version in
// `app_settings`.
#pragma once

#include <expected>
#include <string_view>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

inline constexpr std::string_view kAppName = "トルバネル";
inline constexpr std::string_view kStorageLabel = "PC内のアプリ専用データフォルダ";
inline constexpr std::string_view kNoticeAckKey = "trial_notice_ack_version";

// Opens the store and builds the information on its own connection.
std::expected<AppInfo, DatabaseError> load_app_info(const DataFolderSource& data, std::string_view version);

// Records, in one statement without a transaction, that the notice of `version` was
// acknowledged (replacing any earlier version), then builds the information. A failure
// of that last step is reported although the acknowledgement is stored.
std::expected<AppInfo, DatabaseError> save_notice_acknowledgement(const DataFolderSource& data,
                                                                  std::string_view version);

}  // namespace tv
