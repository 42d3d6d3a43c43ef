// The error families of the record store. Each holds one case; `Database` carries the
// low-level failure, `Invalid` a finished Japanese message that reaches the user as is,
// `Io` (backups) the operating system's error of a file operation.
#pragma once

#include <string>
#include <system_error>
#include <utility>

#include "store/database_error.h"

namespace tv {

// Shared shape of every family: a case, the database failure (for `Database`), the
// message (for `Invalid`) and the file-system failure (for `Io`).
template <class KindEnum>
struct FamilyError {
  using Kind = KindEnum;
  Kind kind{};
  DatabaseError database{};
  std::string message;
  std::error_code io{};

  static FamilyError db(DatabaseError e) { return {Kind::Database, std::move(e), {}, {}}; }
  static FamilyError invalid(std::string m) { return {Kind::Invalid, {}, std::move(m), {}}; }
  static FamilyError of(Kind k) { return {k, {}, {}, {}}; }
};

enum class UserErrorKind { Database, Invalid, NotFound };
enum class AuditErrorKind { Database, Invalid, NotFound };
enum class StaffErrorKind { Database, Invalid, NotFound };
// OutOfMemory: a result too large for the memory (a CSV cell that cannot be escaped).
enum class RecordErrorKind { Database, Invalid, NotFound, Stale, OutOfMemory };
enum class SecurityErrorKind { Database, Invalid, NotConfigured, AlreadyConfigured, WrongPassword };
enum class BackupErrorKind { Database, Io, Invalid };

using UserError = FamilyError<UserErrorKind>;
using AuditError = FamilyError<AuditErrorKind>;
using StaffError = FamilyError<StaffErrorKind>;
using RecordError = FamilyError<RecordErrorKind>;
using SecurityError = FamilyError<SecurityErrorKind>;
using BackupError = FamilyError<BackupErrorKind>;

}  // namespace tv
