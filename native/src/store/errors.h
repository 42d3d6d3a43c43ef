// The shape every error family shares, and the error families of the record store. Each
// value holds one case; `Database` carries the low-level failure, `Invalid` a finished
// Japanese message that reaches the user as is, `Io` the operating system's error of a
// file operation. The maintenance floor's families stand with it: BackupError in
// maintenance/backup_errors.h, SecurityError in maintenance/security_errors.h.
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
  // For the backup family only: the failure (Io or Database) was met on the program's own
  // private copy of a file being judged (making, writing or reading it), not on that file.
  bool own_copy = false;

  FamilyError() = default;
  // A failure of the store becomes the family's Database case. Implicit on purpose: this
  // is the one way a DatabaseError travels up into a family, so a function of any family
  // returns a store failure as it came (`return std::unexpected(e)`, or the macros of
  // store/try.h) without naming the conversion at each step.
  FamilyError(DatabaseError e) : kind(Kind::Database), database(std::move(e)) {}

  static FamilyError db(DatabaseError e) { return FamilyError(std::move(e)); }
  static FamilyError invalid(std::string m) {
    FamilyError e = of(Kind::Invalid);
    e.message = std::move(m);
    return e;
  }
  static FamilyError of(Kind k) {
    FamilyError e;
    e.kind = k;
    return e;
  }
  // For the families with an `Io` case only (backups, maintenance/backup_errors.h).
  static FamilyError io_failure(std::error_code code) {
    FamilyError e = of(Kind::Io);
    e.io = code;
    return e;
  }
};

enum class UserErrorKind { Database, Invalid, NotFound };
enum class AuditErrorKind { Database, Invalid, NotFound };
enum class StaffErrorKind { Database, Invalid, NotFound };
// OutOfMemory: a result too large for the memory (a CSV cell that cannot be escaped).
enum class RecordErrorKind { Database, Invalid, NotFound, Stale, OutOfMemory };

using UserError = FamilyError<UserErrorKind>;
using AuditError = FamilyError<AuditErrorKind>;
using StaffError = FamilyError<StaffErrorKind>;
using RecordError = FamilyError<RecordErrorKind>;

}  // namespace tv
