// The application information and the usage-notice acknowledgement (see app_info.h).
#include "maintenance/app_info.h"
#include "maintenance/app_info_internal.h"

#include <optional>
#include <string>

#include "store/sqlite.h"
#include "maintenance/security_settings.h"
#include "store/database.h"
#include "store/try.h"

namespace tv {

// Combines two stored values, the acknowledged notice version and the password hash, with
// constants and the caller's version into one AppInfo. Loading and saving each open the store and
// finish in build_app_info on that same connection, so a save answers with what it reads back from
// the table.
std::expected<AppInfo, DatabaseError> build_app_info(Connection& db, std::string_view version) {
  TV_ASSIGN_OR_RETURN(const std::optional<std::string> acknowledged,
                      query_optional_text(db, "SELECT value FROM app_settings WHERE key = ?1", kNoticeAckKey));

  // The protection flag is informative only; a failed read shows it as off.
  auto hash = read_security_setting(db, kPasswordHashKey);
  // The outer has_value() says that the read worked, the inner one that a value was found; the
  // hash text itself is not looked at.
  const bool protected_by_password = hash.has_value() && hash->has_value();

  // Without a stored version, has_value() ends the test before the dereference. A stored "1.0.0"
  // against version "1.0.1" gives false.
  return AppInfo{
      .app_name = std::string(kAppName),
      .version = std::string(version),
      .trial = false,
      .external_network = false,
      .storage_label = std::string(kStorageLabel),
      .password_protection = protected_by_password,
      .encryption = false,
      .trial_notice_acknowledged = acknowledged.has_value() && *acknowledged == version,
  };
}

std::expected<AppInfo, DatabaseError> load_app_info(const DataFolderSource& data, std::string_view version) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  return build_app_info(db, version);
}

std::expected<AppInfo, DatabaseError> save_notice_acknowledgement(const DataFolderSource& data,
                                                                  std::string_view version) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  // The upsert relies on `key` being unique in app_settings. The time is UTC, since strftime gets
  // no 'localtime'.
  TV_RETURN_IF_ERROR(run_bound(db,
                               "INSERT INTO app_settings (key, value, updated_at) "
                               "VALUES (?1, ?2, strftime('%Y-%m-%d %H:%M:%f', 'now')) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                               "updated_at = excluded.updated_at",
                               kNoticeAckKey, version));
  return build_app_info(db, version);
}

}  // namespace tv
