// What the database file holds and how any file is brought to the current schema: the
// nine tables, the five numbered migrations and the seed rows (the fixed choice lists
// and the code counters). Every step here runs on the initialisation's connection
// inside its transaction; none opens or ends a transaction itself, and any failure is
// a Sqlite DatabaseError that the caller answers by rolling the whole run back.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// The schema version a fully initialised file has.
inline constexpr int kSchemaVersion = 5;

// One numbered migration: its version, the name recorded in schema_migrations, and
// its step.
struct Migration {
  int version;
  std::string_view name;
  std::expected<void, DatabaseError> (*apply)(Connection& db);
};

// The migrations 1 to kSchemaVersion, in ascending order of version.
std::span<const Migration> migrations();

// Creates the bookkeeping table schema_migrations when it is missing (together with a
// PRAGMA foreign_keys = ON, which inside a transaction changes nothing).
std::expected<void, DatabaseError> create_migrations_table(Connection& db);

// True when schema_migrations holds a row for `version`.
std::expected<bool, DatabaseError> is_migration_applied(Connection& db, int version);

// Records a migration as applied; applied_at takes its default, the current UTC time.
std::expected<void, DatabaseError> record_migration(Connection& db, const Migration& migration);

// Brings a file's schema and seed rows up to date: creates schema_migrations when it is
// missing, applies and records each migration not recorded there, in order, then puts
// the seed rows back (seed_reference_data). The store's initialisation, a restore's
// candidate and the reference schema all go through it. It opens no transaction of its
// own: a failure part-way leaves the caller's transaction to roll back.
std::expected<void, DatabaseError> apply_migrations_and_seed(Connection& db);

// Migration 1: creates the eight tables of the record store (no index), then seeds.
std::expected<void, DatabaseError> migrate_initial_schema(Connection& db);

// Migration 2: the is_sample flags of users and support_records.
std::expected<void, DatabaseError> migrate_sample_data_flags(Connection& db);

// Migration 3: the users' dates of use, the staff display order, memo and archiving
// time; numbers the staff members that have no display order yet, and creates the
// next_staff_number counter ("4") when it is missing.
std::expected<void, DatabaseError> migrate_management_details(Connection& db);

// Migration 4: the security_settings table with auto_lock_minutes "15" when missing.
std::expected<void, DatabaseError> migrate_security_settings(Connection& db);

// Migration 5: the audit_logs table and its four indexes.
std::expected<void, DatabaseError> migrate_audit_logs(Connection& db);

// Runs `alter_statement` unless `table` already has `column`. Only the tables users,
// staff_members and support_records (exact bytes) are looked at; for any other name
// nothing happens and the call succeeds, so no other text ever reaches the SQL.
std::expected<void, DatabaseError> add_column_if_missing(Connection& db, std::string_view table,
                                                         std::string_view column,
                                                         std::string_view alter_statement);

// Puts the 15 seeded choice options back to their fixed label, sort order and active
// flag (a row is written only where one of them differs; other options are never
// touched), and creates the counters next_user_number and next_staff_number ("1")
// when they are missing. On an up-to-date file it writes nothing.
std::expected<void, DatabaseError> seed_reference_data(Connection& db);

// True when every migration is recorded, both counters exist and the 15 seeded options
// hold their fixed values: then the initialisation has nothing to do. Reads only.
std::expected<bool, DatabaseError> is_up_to_date(Connection& db);

}  // namespace tv
