// The schema of the record store: the table definitions, the five migrations that
// bring any file to version 5, and the seed rows.
#include "store/schema.h"

#include <array>
#include <cstdint>
#include <string>

#include "store/try.h"

namespace tv {

namespace {

// The table definitions, each created only when missing, so that a step finding the
// table present leaves it as it is. The migration bookkeeping comes with the pragma
// that the initialisation runs first in its transaction.
constexpr std::string_view kMigrationsTable =
    "PRAGMA foreign_keys = ON;"
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    "version INTEGER PRIMARY KEY, "
    "name TEXT NOT NULL, "
    "applied_at TEXT NOT NULL DEFAULT (datetime('now')))";

constexpr std::string_view kSecuritySettingsTable =
    "CREATE TABLE IF NOT EXISTS security_settings ("
    "key TEXT PRIMARY KEY, "
    "value TEXT NOT NULL, "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')))";

constexpr std::string_view kAuditLogsTable =
    "CREATE TABLE IF NOT EXISTS audit_logs ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "event_type TEXT NOT NULL, "
    "entity_type TEXT NOT NULL, "
    "entity_id INTEGER, "
    "action TEXT NOT NULL, "
    "actor_staff_id INTEGER, "
    "actor_staff_name_snapshot TEXT NOT NULL, "
    "occurred_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')), "
    "summary TEXT NOT NULL, "
    "before_data TEXT, "
    "after_data TEXT, "
    "reason TEXT, "
    "app_version TEXT NOT NULL, "
    "record_date TEXT, "
    "user_id INTEGER, "
    "user_display_name_snapshot TEXT, "
    "request_id TEXT, "
    "FOREIGN KEY (actor_staff_id) REFERENCES staff_members(id))";

constexpr std::string_view kUsersTable =
    "CREATE TABLE IF NOT EXISTS users ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "user_code TEXT NOT NULL UNIQUE, "
    "display_name TEXT NOT NULL, "
    "real_name TEXT, "
    "kana TEXT, "
    "note TEXT, "
    "status TEXT NOT NULL CHECK (status IN ('active', 'paused', 'ended')), "
    "start_date TEXT, "
    "end_date TEXT, "
    "is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), "
    "archived_at TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')))";

constexpr std::string_view kStaffMembersTable =
    "CREATE TABLE IF NOT EXISTS staff_members ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "staff_code TEXT NOT NULL UNIQUE, "
    "display_name TEXT NOT NULL, "
    "sort_order INTEGER NOT NULL DEFAULT 0, "
    "memo TEXT, "
    "is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), "
    "is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "archived_at TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')))";

constexpr std::string_view kChoiceOptionsTable =
    "CREATE TABLE IF NOT EXISTS choice_options ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "category TEXT NOT NULL, "
    "code TEXT NOT NULL, "
    "label TEXT NOT NULL, "
    "sort_order INTEGER NOT NULL, "
    "is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)), "
    "UNIQUE (category, code))";

constexpr std::string_view kSupportRecordsTable =
    "CREATE TABLE IF NOT EXISTS support_records ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "user_id INTEGER NOT NULL, "
    "record_date TEXT NOT NULL, "
    "attendance_code TEXT NOT NULL, "
    "attendance_label TEXT NOT NULL, "
    "start_time TEXT, "
    "end_time TEXT, "
    "work_content TEXT, "
    "condition_code TEXT NOT NULL, "
    "condition_label TEXT NOT NULL, "
    "mood_code TEXT NOT NULL, "
    "mood_label TEXT NOT NULL, "
    "person_words TEXT, "
    "achievements TEXT, "
    "difficulties TEXT, "
    "staff_support TEXT, "
    "next_note TEXT, "
    "staff_id INTEGER NOT NULL, "
    "staff_name_snapshot TEXT NOT NULL, "
    "duplicate_key TEXT, "
    "is_archived INTEGER NOT NULL DEFAULT 0 CHECK (is_archived IN (0, 1)), "
    "is_sample INTEGER NOT NULL DEFAULT 0 CHECK (is_sample IN (0, 1)), "
    "archived_at TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "FOREIGN KEY (user_id) REFERENCES users(id), "
    "FOREIGN KEY (staff_id) REFERENCES staff_members(id))";

constexpr std::string_view kAppSettingsTable =
    "CREATE TABLE IF NOT EXISTS app_settings ("
    "key TEXT PRIMARY KEY, "
    "value TEXT NOT NULL, "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')))";

constexpr std::string_view kSampleDataRunsTable =
    "CREATE TABLE IF NOT EXISTS sample_data_runs ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sample_set_code TEXT NOT NULL UNIQUE, "
    "inserted_at TEXT NOT NULL DEFAULT (datetime('now')))";

// The eight tables of the record store, in creation order.
constexpr std::array<std::string_view, 8> kInitialTables{
    kUsersTable,          kStaffMembersTable,     kChoiceOptionsTable, kSupportRecordsTable,
    kAppSettingsTable,    kSecuritySettingsTable, kAuditLogsTable,     kSampleDataRunsTable,
};

// The indexes of the audit log, the only indexes besides those of the constraints.
constexpr std::string_view kAuditLogIndexes =
    "CREATE INDEX IF NOT EXISTS idx_audit_logs_occurred_at ON audit_logs (occurred_at DESC);"
    "CREATE INDEX IF NOT EXISTS idx_audit_logs_actor ON audit_logs (actor_staff_id);"
    "CREATE INDEX IF NOT EXISTS idx_audit_logs_entity ON audit_logs (entity_type, entity_id);"
    "CREATE INDEX IF NOT EXISTS idx_audit_logs_user ON audit_logs (user_id);";

// One seeded choice option.
struct SeedChoice {
  std::string_view category;
  std::string_view code;
  std::string_view label;
  std::int64_t sort_order;
};

// The fixed choice lists, in seeding order.
constexpr std::array<SeedChoice, 15> kSeedChoices{{
    {"attendance", "present", "出席", 1},
    {"attendance", "absent", "欠席", 2},
    {"attendance", "late", "遅刻", 3},
    {"attendance", "leave_early", "早退", 4},
    {"attendance", "remote", "在宅", 5},
    {"condition", "good", "良好", 1},
    {"condition", "normal", "普通", 2},
    {"condition", "slightly_unwell", "やや不調", 3},
    {"condition", "unwell", "不調", 4},
    {"mood", "stable", "安定", 1},
    {"mood", "normal", "普通", 2},
    {"mood", "anxious", "不安", 3},
    {"mood", "depressed", "落ち込み", 4},
    {"mood", "excited", "興奮", 5},
    {"mood", "other", "その他", 6},
}};

// The upsert runs only for a row that is missing or differs from its seeded values, so
// an up-to-date file sees no write at all and its commit no sync. The guard must sit
// before the insert: an INSERT ... VALUES into this AUTOINCREMENT table rewrites
// sqlite_sequence even when its conflict clause then changes nothing.
constexpr std::string_view kSeedChoiceUpsert =
    "INSERT INTO choice_options (category, code, label, sort_order, is_active) "
    "SELECT ?1, ?2, ?3, ?4, 1 "
    "WHERE NOT EXISTS (SELECT 1 FROM choice_options WHERE category = ?1 AND code = ?2 "
    "AND label = ?3 AND sort_order = ?4 AND is_active = 1) "
    "ON CONFLICT(category, code) DO UPDATE SET "
    "label = excluded.label, sort_order = excluded.sort_order, is_active = excluded.is_active";

// The only tables whose columns a migration adds; the name goes into SQL text only
// after it matched one of these.
constexpr std::array<std::string_view, 3> kAlterableTables{"users", "staff_members",
                                                           "support_records"};

// Every migration, in the order it is applied.
constexpr std::array<Migration, 5> kMigrations{{
    {1, "initial_schema", migrate_initial_schema},
    {2, "sample_data_flags", migrate_sample_data_flags},
    {3, "management_details", migrate_management_details},
    {4, "security_settings", migrate_security_settings},
    {5, "audit_logs", migrate_audit_logs},
}};

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

std::expected<void, DatabaseError> create_migrations_table(Connection& db) {
  return db.exec(kMigrationsTable);
}

std::expected<bool, DatabaseError> is_migration_applied(Connection& db, int version) {
  return row_exists(db, "SELECT version FROM schema_migrations WHERE version = ?1", version);
}

std::expected<void, DatabaseError> record_migration(Connection& db, const Migration& migration) {
  return run_bound(db, "INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)", migration.version,
                   migration.name);
}

std::expected<void, DatabaseError> apply_migrations_and_seed(Connection& db) {
  TV_RETURN_IF_ERROR(create_migrations_table(db));
  for (const Migration& migration : migrations()) {
    TV_ASSIGN_OR_RETURN(const bool applied, is_migration_applied(db, migration.version));
    if (applied) continue;
    TV_RETURN_IF_ERROR(migration.apply(db));
    TV_RETURN_IF_ERROR(record_migration(db, migration));
  }
  return seed_reference_data(db);
}

std::expected<void, DatabaseError> migrate_initial_schema(Connection& db) {
  for (std::string_view table : kInitialTables) {
    TV_RETURN_IF_ERROR(run_bound(db, table));
  }
  return seed_reference_data(db);
}

std::expected<void, DatabaseError> migrate_sample_data_flags(Connection& db) {
  TV_RETURN_IF_ERROR(add_column_if_missing(db, "users", "is_sample",
                                           "ALTER TABLE users ADD COLUMN is_sample INTEGER NOT NULL DEFAULT 0 "
                                           "CHECK (is_sample IN (0, 1))"));
  return add_column_if_missing(
      db, "support_records", "is_sample",
      "ALTER TABLE support_records ADD COLUMN is_sample INTEGER NOT NULL DEFAULT 0 "
      "CHECK (is_sample IN (0, 1))");
}

std::expected<void, DatabaseError> migrate_management_details(Connection& db) {
  struct Column {
    std::string_view table, column, statement;
  };
  static constexpr std::array<Column, 5> kColumns{{
      {"users", "start_date", "ALTER TABLE users ADD COLUMN start_date TEXT"},
      {"users", "end_date", "ALTER TABLE users ADD COLUMN end_date TEXT"},
      {"staff_members", "sort_order",
       "ALTER TABLE staff_members ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0"},
      {"staff_members", "memo", "ALTER TABLE staff_members ADD COLUMN memo TEXT"},
      {"staff_members", "archived_at", "ALTER TABLE staff_members ADD COLUMN archived_at TEXT"},
  }};
  for (const Column& c : kColumns) {
    TV_RETURN_IF_ERROR(add_column_if_missing(db, c.table, c.column, c.statement));
  }
  // Only rows without an order are touched, so the ELSE branch always gives id + 10.
  TV_RETURN_IF_ERROR(run_bound(db,
                               "UPDATE staff_members SET sort_order = CASE staff_code "
                               "WHEN 'STAFF-001' THEN 1 WHEN 'STAFF-002' THEN 2 WHEN 'STAFF-003' THEN 3 "
                               "ELSE COALESCE(NULLIF(sort_order, 0), id + 10) END WHERE sort_order = 0"));
  return run_bound(db,
                       "INSERT INTO app_settings (key, value) VALUES ('next_staff_number', '4') "
                       "ON CONFLICT(key) DO NOTHING");
}

std::expected<void, DatabaseError> migrate_security_settings(Connection& db) {
  TV_RETURN_IF_ERROR(run_bound(db, kSecuritySettingsTable));
  return run_bound(db, "INSERT INTO security_settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO NOTHING",
                   "auto_lock_minutes", "15");
}

std::expected<void, DatabaseError> migrate_audit_logs(Connection& db) {
  TV_RETURN_IF_ERROR(run_bound(db, kAuditLogsTable));
  return db.exec(kAuditLogIndexes);
}

std::expected<void, DatabaseError> add_column_if_missing(Connection& db, std::string_view table,
                                                         std::string_view column,
                                                         std::string_view alter_statement) {
  bool allowed = false;
  for (std::string_view name : kAlterableTables) allowed = allowed || name == table;
  if (!allowed) return {};

  std::string sql = "PRAGMA table_info(";
  sql += table;
  sql += ")";
  TV_ASSIGN_OR_RETURN(auto info, db.prepare(sql));
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, info.step());
    if (!has_row) break;
    TV_ASSIGN_OR_RETURN(const std::string name, info.column_text(1));
    if (name == column) return {};
  }
  return db.exec(alter_statement);
}

std::expected<bool, DatabaseError> is_up_to_date(Connection& db) {
  // One statement, so its reads see one state of the file; a plain one without
  // parameters or IN lists, since every command compiles and runs it, the first of a
  // process on cold code: a 60-parameter row-value IN cost about a millisecond there, and
  // even `key IN ('…', '…')` (an ephemeral index) 0.3 ms more than two key lookups. The
  // counts are constant subqueries, evaluated once; the seeded options are compared here,
  // row by row. A file without the tables fails here ("no such table"), which the caller
  // takes as "not up to date", and so does a column of an unexpected type.
  TV_ASSIGN_OR_RETURN(auto check, db.prepare(
      "SELECT (SELECT COUNT(*) FROM schema_migrations WHERE version BETWEEN 1 AND 5), "
      "(SELECT COUNT(*) FROM app_settings WHERE key = 'next_user_number') + "
      "(SELECT COUNT(*) FROM app_settings WHERE key = 'next_staff_number'), "
      "category, code, label, sort_order, is_active FROM choice_options"));
  std::array<bool, kSeedChoices.size()> current{};
  bool first_row = true;
  for (;;) {
    TV_ASSIGN_OR_RETURN(const bool has_row, check.step());
    if (!has_row) break;
    if (first_row) {
      TV_ASSIGN_OR_RETURN(const std::int64_t migrations, check.column_int64(0));
      TV_ASSIGN_OR_RETURN(const std::int64_t counters, check.column_int64(1));
      if (migrations != 5 || counters != 2) return false;
      first_row = false;
    }
    auto category = check.column_text_view(2);
    auto code = check.column_text_view(3);
    if (!category || !code) continue;  // not one of the seeded options
    for (std::size_t i = 0; i < kSeedChoices.size(); ++i) {
      const SeedChoice& seed = kSeedChoices[i];
      if (*category != seed.category || *code != seed.code) continue;
      TV_ASSIGN_OR_RETURN(const std::string_view label, check.column_text_view(4));
      TV_ASSIGN_OR_RETURN(const std::int64_t sort_order, check.column_int64(5));
      TV_ASSIGN_OR_RETURN(const std::int64_t active, check.column_int64(6));
      current[i] = label == seed.label && sort_order == seed.sort_order && active == 1;
      break;
    }
  }
  for (bool held : current) {
    if (!held) return false;
  }
  return true;
}

std::expected<void, DatabaseError> seed_reference_data(Connection& db) {
  TV_ASSIGN_OR_RETURN(auto upsert, db.prepare(kSeedChoiceUpsert));
  for (const SeedChoice& choice : kSeedChoices) {
    upsert.reset();
    TV_RETURN_IF_ERROR(bind_all(upsert, choice.category, choice.code, choice.label, choice.sort_order));
    TV_RETURN_IF_ERROR(upsert.run());
  }
  TV_RETURN_IF_ERROR(run_bound(db,
                               "INSERT INTO app_settings (key, value) "
                               "VALUES ('next_user_number', '1') ON CONFLICT(key) DO NOTHING"));
  return run_bound(db,
                   "INSERT INTO app_settings (key, value) "
                   "VALUES ('next_staff_number', '1') ON CONFLICT(key) DO NOTHING");
}

}  // namespace tv
