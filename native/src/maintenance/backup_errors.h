// The values of the backup family's three cases, made in one way everywhere: a SQLite or
// record-store failure, a file-system failure of the backup code itself (its operating
// system error kept as the detail, which is never shown nor logged), and a finished
// message for the user.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/database_error.h"
#include "store/errors.h"

namespace tv {

inline BackupError backup_database_error(DatabaseError error) { return BackupError::db(std::move(error)); }

inline BackupError backup_io_error(const std::error_code& error) {
  return BackupError::io_failure(error);
}

inline BackupError backup_invalid(std::string_view message) { return BackupError::invalid(std::string(message)); }

}  // namespace tv
