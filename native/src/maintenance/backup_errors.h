// The backup family's error, BackupError, and the values of its three cases, made in one
// way everywhere: a SQLite or record-store failure (a DatabaseError becomes the Database
// case by itself, see store/errors.h), a file-system failure of the backup code itself
// (its operating system error kept as the detail, which is never shown nor logged), and a
// finished message for the user.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "store/database_error.h"
#include "store/errors.h"

namespace tv {

// The failure of a backup, an inspection or a restore (FamilyError of store/errors.h).
enum class BackupErrorKind { Database, Io, Invalid };
using BackupError = FamilyError<BackupErrorKind>;

inline BackupError backup_io_error(const std::error_code& error) {
  return BackupError::io_failure(error);
}

inline BackupError backup_invalid(std::string_view message) { return BackupError::invalid(std::string(message)); }

// The outcome of one file step in the backup family: its value, or its failure as Io.
template <class T>
std::expected<T, BackupError> backup_io(std::expected<T, std::error_code>&& outcome) {
  if (!outcome) return std::unexpected(backup_io_error(outcome.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*outcome);
  }
}

}  // namespace tv
