// The schema of the record store: the table definitions, the five migrations that
// bring any file to version 5, and the seed rows.
#include "store/schema.h"

#include <array>
#include <cstdint>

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

// Runs one statement that takes no parameters and returns no rows of interest.
std::expected<void, DatabaseError> run_statement(Connection& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  return statement->run();
}

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

std::expected<void, DatabaseError> create_migrations_table(Connection& db) {
  return db.exec(kMigrationsTable);
}

std::expected<bool, DatabaseError> is_migration_applied(Connection& db, int version) {
  auto statement = db.prepare("SELECT version FROM schema_migrations WHERE version = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, version); !bound) {
    return std::unexpected(bound.error());
  }
  return statement->step();
}

std::expected<void, DatabaseError> record_migration(Connection& db, const Migration& migration) {
  auto statement = db.prepare("INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_int64(1, migration.version); !bound) {
    return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind_text(2, migration.name); !bound) {
    return std::unexpected(bound.error());
  }
  return statement->run();
}

std::expected<void, DatabaseError> apply_migrations_and_seed(Connection& db) {
  if (auto created = create_migrations_table(db); !created) return created;
  for (const Migration& migration : migrations()) {
    auto applied = is_migration_applied(db, migration.version);
    if (!applied) return std::unexpected(applied.error());
    if (*applied) continue;
    if (auto done = migration.apply(db); !done) return done;
    if (auto recorded = record_migration(db, migration); !recorded) return recorded;
  }
  return seed_reference_data(db);
}

std::expected<void, DatabaseError> migrate_initial_schema(Connection& db) {
  for (std::string_view table : kInitialTables) {
    if (auto created = run_statement(db, table); !created) return created;
  }
  return seed_reference_data(db);
}

std::expected<void, DatabaseError> migrate_sample_data_flags(Connection& db) {
  if (auto added = add_column_if_missing(
          db, "users", "is_sample",
          "ALTER TABLE users ADD COLUMN is_sample INTEGER NOT NULL DEFAULT 0 "
          "CHECK (is_sample IN (0, 1))");
      !added) {
    return added;
  }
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
    if (auto added = add_column_if_missing(db, c.table, c.column, c.statement); !added) {
      return added;
    }
  }
  // Only rows without an order are touched, so the ELSE branch always gives id + 10.
  if (auto numbered = run_statement(
          db,
          "UPDATE staff_members SET sort_order = CASE staff_code "
          "WHEN 'STAFF-001' THEN 1 WHEN 'STAFF-002' THEN 2 WHEN 'STAFF-003' THEN 3 "
          "ELSE COALESCE(NULLIF(sort_order, 0), id + 10) END WHERE sort_order = 0");
      !numbered) {
    return numbered;
  }
  return run_statement(db,
                       "INSERT INTO app_settings (key, value) VALUES ('next_staff_number', '4') "
                       "ON CONFLICT(key) DO NOTHING");
}

std::expected<void, DatabaseError> migrate_security_settings(Connection& db) {
  if (auto created = run_statement(db, kSecuritySettingsTable); !created) return created;
  auto statement = db.prepare(
      "INSERT INTO security_settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO NOTHING");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, "auto_lock_minutes"); !bound) return bound;
  if (auto bound = statement->bind_text(2, "15"); !bound) return bound;
  return statement->run();
}

std::expected<void, DatabaseError> migrate_audit_logs(Connection& db) {
  if (auto created = run_statement(db, kAuditLogsTable); !created) return created;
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
  auto info = db.prepare(sql);
  if (!info) return std::unexpected(info.error());
  for (;;) {
    auto row = info->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto name = info->column_text(1);
    if (!name) return std::unexpected(name.error());
    if (*name == column) return {};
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
  auto check = db.prepare(
      "SELECT (SELECT COUNT(*) FROM schema_migrations WHERE version BETWEEN 1 AND 5), "
      "(SELECT COUNT(*) FROM app_settings WHERE key = 'next_user_number') + "
      "(SELECT COUNT(*) FROM app_settings WHERE key = 'next_staff_number'), "
      "category, code, label, sort_order, is_active FROM choice_options");
  if (!check) return std::unexpected(check.error());
  std::array<bool, kSeedChoices.size()> current{};
  bool first_row = true;
  for (;;) {
    auto row = check->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (first_row) {
      auto migrations = check->column_int64(0);
      auto counters = check->column_int64(1);
      if (!migrations) return std::unexpected(migrations.error());
      if (!counters) return std::unexpected(counters.error());
      if (*migrations != 5 || *counters != 2) return false;
      first_row = false;
    }
    auto category = check->column_text_view(2);
    auto code = check->column_text_view(3);
    if (!category || !code) continue;  // not one of the seeded options
    for (std::size_t i = 0; i < kSeedChoices.size(); ++i) {
      const SeedChoice& seed = kSeedChoices[i];
      if (*category != seed.category || *code != seed.code) continue;
      auto label = check->column_text_view(4);
      if (!label) return std::unexpected(label.error());
      auto sort_order = check->column_int64(5);
      if (!sort_order) return std::unexpected(sort_order.error());
      auto active = check->column_int64(6);
      if (!active) return std::unexpected(active.error());
      current[i] = *label == seed.label && *sort_order == seed.sort_order && *active == 1;
      break;
    }
  }
  for (bool held : current) {
    if (!held) return false;
  }
  return true;
}

std::expected<void, DatabaseError> seed_reference_data(Connection& db) {
  auto upsert = db.prepare(kSeedChoiceUpsert);
  if (!upsert) return std::unexpected(upsert.error());
  for (const SeedChoice& choice : kSeedChoices) {
    upsert->reset();
    if (auto b = upsert->bind_text(1, choice.category); !b) return b;
    if (auto b = upsert->bind_text(2, choice.code); !b) return b;
    if (auto b = upsert->bind_text(3, choice.label); !b) return b;
    if (auto b = upsert->bind_int64(4, choice.sort_order); !b) return b;
    if (auto done = upsert->run(); !done) return done;
  }
  if (auto created = run_statement(db,
                                   "INSERT INTO app_settings (key, value) "
                                   "VALUES ('next_user_number', '1') ON CONFLICT(key) DO NOTHING");
      !created) {
    return created;
  }
  return run_statement(db,
                       "INSERT INTO app_settings (key, value) "
                       "VALUES ('next_staff_number', '1') ON CONFLICT(key) DO NOTHING");
}

}  // namespace tv
