// The builder and cache of the benchmark's database (see bench_database.h). The schema
// and seed rows come from the store's own initialisation; the rows are written with
// plain prepared statements in one transaction, shaped as the store writes them (the
// duplicate key and the audit snapshots are made by the store's own functions), with
// timestamps spread over the four years instead of "now".
#include "bench_database.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/sqlite.h"
#include "store/staff.h"
#include "store/support_record_input.h"
#include "store/support_records.h"
#include "store/users.h"
#include "base/text.h"
#include "base/version.h"
#include "record_texts.h"

namespace tv::bench {
namespace {

// Raised whenever the builder writes different rows, so that an old cache is not reused.
constexpr int kBuilderVersion = 2;
// Creation time of every staff member and user, as UTC. It lies before the first record day, and
// the request id audit-1647909000 used with it is the same moment in Unix seconds.
constexpr std::string_view kRegisteredAt = "2022-03-22 00:30:00";
constexpr std::string_view kUserStartDate = "2022-04-01";
constexpr std::string_view kBenchMonth = "2025-06";
// Counted from 0, so it picks the seventh user inserted; prepare_bench_database adds 1 to get the
// row id.
constexpr int kBenchUserIndex = 6;

using Labels = std::map<std::pair<std::string, std::string>, std::string>;

std::string fail_text(std::string_view what, const DatabaseError& error) {
  return std::string(what) + ": " + error.detail;
}

// The weekdays from 1 April 2022 to 31 March 2026, in order.
std::vector<std::chrono::sys_days> office_days() {
  using namespace std::chrono;
  // The span is 1461 days, from a Friday to a Tuesday, and yields 1043 weekdays. Public holidays
  // are not left out. insert_records spreads its rows over this number, so changing the span
  // changes the contents of the database.
  std::vector<sys_days> weekdays;
  const sys_days last = sys_days(year{2026} / March / 31);
  for (sys_days day = sys_days(year{2022} / April / 1); day <= last; day += std::chrono::days{1}) {
    const unsigned code = std::chrono::weekday(day).c_encoding();  // 0 = Sunday
    if (code != 0 && code != 6) weekdays.push_back(day);
  }
  return weekdays;
}

// Zero padding gives each date the same ten characters, such as 2025-06-02, so that comparing the
// texts also compares the dates.
std::string date_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// "YYYY-MM-DD HH:MM:SS.mmm", `seconds` after midnight UTC of `day`.
std::string timestamp_text(std::chrono::sys_days day, int seconds, int millis) {
  char text[40];
  // For example, 21615 seconds and 7 milliseconds give 06:00:15.007. The seconds must stay below
  // 86400, as the hours are not carried over into the next day.
  std::snprintf(text, sizeof text, "%s %02d:%02d:%02d.%03d", date_text(day).c_str(), seconds / 3600,
                seconds / 60 % 60, seconds % 60, millis);
  return text;
}

// Adds the seconds to the day's Unix time and drops the milliseconds. 22 March 2022 at 1800
// seconds gives 19073 * 86400 + 1800 = 1647909000.
std::string request_id(std::chrono::sys_days day, int seconds) {
  const auto unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() + seconds;
  return "audit-" + std::to_string(unix_seconds);
}

// Reads the whole table into a map from category and code to label, so that insert_records needs
// no query per record. There is no filter, so options that are no longer offered are included too.
std::expected<Labels, std::string> read_labels(Connection& db) {
  auto stmt = db.prepare("SELECT category, code, label FROM choice_options");
  if (!stmt) return std::unexpected(fail_text("labels", stmt.error()));
  Labels labels;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(fail_text("labels", more.error()));
    if (!*more) return labels;
    labels[{*stmt->column_text(0), *stmt->column_text(1)}] = *stmt->column_text(2);
  }
}

// The one audit insert of the builder, with occurred_at given instead of "now".
class AuditWriter {
 public:
  // A static function instead of a constructor, because preparing can fail and the error has to be
  // returned. The snapshot before the change and the reason are fixed as NULL in the SQL, since
  // the builder logs creations only.
  static std::expected<AuditWriter, std::string> make(Connection& db) {
    auto stmt = db.prepare(
        "INSERT INTO audit_logs (event_type, entity_type, entity_id, action, actor_staff_id, "
        "actor_staff_name_snapshot, occurred_at, summary, before_data, after_data, reason, app_version, "
        "record_date, user_id, user_display_name_snapshot, request_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, NULL, ?9, NULL, ?10, ?11, ?12, ?13, ?14)");
    if (!stmt) return std::unexpected(fail_text("audit insert", stmt.error()));
    return AuditWriter(std::move(*stmt));
  }

  std::expected<void, std::string> create_entry(std::string_view event_type, std::string_view entity_type,
                                                std::int64_t entity_id, std::int64_t actor_id,
                                                const std::string& actor_name, const std::string& occurred_at,
                                                const std::string& summary, const std::string& after,
                                                const std::optional<std::string>& record_date,
                                                const std::optional<std::int64_t>& user_id,
                                                const std::optional<std::string>& user_name,
                                                const std::string& request) {
    // A statement that has been run must be reset before SQLite accepts new values for it. Each
    // call binds all fourteen parameters again, so nothing is left over from the entry before.
    stmt_.reset();
    auto bound = bind_all(stmt_, event_type, entity_type, entity_id, std::string_view("create"), actor_id, actor_name,
                          occurred_at, summary, after, kAppVersion, record_date, user_id, user_name, request);
    if (!bound) return std::unexpected(fail_text("audit bind", bound.error()));
    if (auto done = stmt_.run(); !done) return std::unexpected(fail_text("audit insert", done.error()));
    return {};
  }

 private:
  explicit AuditWriter(Statement stmt) : stmt_(std::move(stmt)) {}
  // Prepared once and reused for each entry. It belongs to the connection, so the writer must be
  // destroyed first; in fill() it is declared after the connection, which ensures that.
  Statement stmt_;
};

// What later rows need of a staff member or user already inserted: the row id to refer to and the
// name to copy into snapshots and summaries.
struct Person {
  std::int64_t id = 0;
  std::string name;
};

// Inserts the staff in index order and returns them in that order, so that the vector index can
// stand for the person. The first member then acts as the author of the entries for the others.
std::expected<std::vector<Person>, std::string> insert_staff(Connection& db, AuditWriter& audit) {
  auto stmt = db.prepare(
      "INSERT INTO staff_members (staff_code, display_name, sort_order, memo, is_sample, is_archived, "
      "archived_at, created_at, updated_at) VALUES (?1, ?2, ?3, NULL, 0, 0, NULL, ?4, ?4)");
  if (!stmt) return std::unexpected(fail_text("staff insert", stmt.error()));
  std::vector<Person> staff;
  for (int i = 0; i < kStaffCount; ++i) {
    char code[16];
    // The index starts at 0 and the code at 1, so the first member is STAFF-001. The sort order
    // follows the same number.
    std::snprintf(code, sizeof code, "STAFF-%03d", i + 1);
    StaffMember member{0, code, staff_display_name(i), i + 1, "", false, std::string(kRegisteredAt),
                       std::string(kRegisteredAt)};
    stmt->reset();
    if (auto bound = bind_all(*stmt, member.staff_code, member.display_name, member.sort_order, member.created_at);
        !bound) {
      return std::unexpected(fail_text("staff bind", bound.error()));
    }
    if (auto done = stmt->run(); !done) return std::unexpected(fail_text("staff insert", done.error()));
    // Read before the audit entry is written, because that INSERT on the same connection changes
    // the last row id.
    member.id = db.last_insert_rowid();
    staff.push_back({member.id, member.display_name});
    // The first member is made by the first start, without an operator and so without an entry.
    if (i == 0) continue;
    // staff[0] exists here, as the first member was added to the vector in the first pass, before
    // the loop skipped its entry.
    auto written = audit.create_entry("staff.create", "staff", member.id, staff[0].id, staff[0].name,
                                      member.created_at, "職員 " + member.display_name + " を登録しました。",
                                      staff_audit_snapshot(member), std::nullopt, std::nullopt, std::nullopt,
                                      "audit-1647909000");
    if (!written) return std::unexpected(written.error());
  }
  return staff;
}

// Unlike the staff, each user gets an audit entry, the first included, written in the name of the
// given actor. The entry also carries the user's id and name but no record date.
std::expected<std::vector<Person>, std::string> insert_users(Connection& db, AuditWriter& audit,
                                                             const Person& actor) {
  auto stmt = db.prepare(
      "INSERT INTO users (user_code, display_name, real_name, kana, note, status, start_date, end_date, "
      "is_archived, is_sample, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, NULL, 'active', ?5, NULL, 0, 0, "
      "?6, ?6)");
  if (!stmt) return std::unexpected(fail_text("user insert", stmt.error()));
  std::vector<Person> users;
  for (int i = 0; i < kUserCount; ++i) {
    // The real name is given the same text as the display name. The empty note and end date go
    // into the snapshot, while the INSERT itself writes NULL for both.
    UserProfile user{0, format_user_code(i + 1), user_display_name(i), user_display_name(i), user_kana(i), "",
                     "active", std::string(kUserStartDate), ""};
    stmt->reset();
    if (auto bound = bind_all(*stmt, user.user_code, user.display_name, user.real_name, user.kana, user.start_date,
                              kRegisteredAt);
        !bound) {
      return std::unexpected(fail_text("user bind", bound.error()));
    }
    if (auto done = stmt->run(); !done) return std::unexpected(fail_text("user insert", done.error()));
    user.id = db.last_insert_rowid();
    users.push_back({user.id, user.display_name});
    auto written = audit.create_entry("user.create", "user", user.id, actor.id, actor.name, std::string(kRegisteredAt),
                                      "利用者 " + user.display_name + " を登録しました。", user_audit_snapshot(user),
                                      std::nullopt, user.id, user.display_name, "audit-1647909000");
    if (!written) return std::unexpected(written.error());
  }
  return users;
}

// Codes are numbered from 1 up to the count, so the next free number is the count plus 1. An
// UPDATE adds no rows: both keys must already be there from the initialisation.
std::expected<void, std::string> set_counters(Connection& db) {
  for (auto [key, value] : {std::pair{"next_user_number", kUserCount + 1}, std::pair{"next_staff_number", kStaffCount + 1}}) {
    auto stmt = prepare_bound(db, "UPDATE app_settings SET value = ?1 WHERE key = ?2", std::to_string(value),
                              std::string_view(key));
    if (!stmt) return std::unexpected(fail_text("counter", stmt.error()));
    if (auto done = stmt->run(); !done) return std::unexpected(fail_text("counter", done.error()));
  }
  return {};
}

// The records, day by day: on day k the records [k*N/D, (k+1)*N/D), users taken in turn
// from a start that moves every day, six staff members on duty.
std::expected<void, std::string> insert_records(Connection& db, AuditWriter& audit, std::int64_t count,
                                                const std::vector<Person>& users, const std::vector<Person>& staff,
                                                const Labels& labels) {
  auto stmt = db.prepare(
      "INSERT INTO support_records (user_id, record_date, attendance_code, attendance_label, start_time, end_time, "
      "work_content, condition_code, condition_label, mood_code, mood_label, person_words, achievements, "
      "difficulties, staff_support, next_note, staff_id, staff_name_snapshot, duplicate_key, is_archived, "
      "is_sample, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?17, ?18, ?19, 0, 0, ?20, ?20)");
  if (!stmt) return std::unexpected(fail_text("record insert", stmt.error()));
  const std::vector<std::chrono::sys_days> days = office_days();
  const auto day_count = static_cast<std::int64_t>(days.size());
  // The seed depends on the record count alone, so building the same size again gives the same
  // rows. The number and order of the draws below are part of that: changing them gives different
  // rows and calls for a new kBuilderVersion.
  Random random(0x7476'6265'6e63'6831ull + static_cast<std::uint64_t>(count));
  std::int64_t written = 0;
  for (std::int64_t k = 0; k < day_count; ++k) {
    // Whole-number division spreads the remainder, and the daily shares add up to exactly count.
    // With 10000 records over 1043 days, day 0 gets 9 - 0 = 9 and day 1 gets 19 - 9 = 10.
    const std::int64_t today = (k + 1) * count / day_count - k * count / day_count;
    for (std::int64_t j = 0; j < today; ++j) {
      // Day 0 starts at user 0, day 1 at user 7, and so on round the list. A user appears twice on
      // one day only when that day has more records than there are users.
      const Person& user = users[static_cast<std::size_t>((j + k * 7) % kUserCount)];
      // The duty group moves on by one member a day: on day 2 the authors have the indexes 2 to 7,
      // wrapped at kStaffCount, and record j = 7 goes to index 2 + 1 = 3.
      const Person& author = staff[static_cast<std::size_t>((k + j % 6) % kStaffCount)];
      const RecordContent c = make_record_content(random);
      // Work starts at 06:00 and each record has its own slot of 15 seconds, so the times rise
      // with j. A day has room for (86400 - 21600) / 15 = 4320 slots before midnight; a much
      // larger count would need shorter ones.
      const int seconds = 6 * 3600 + static_cast<int>(j * 15 + static_cast<std::int64_t>(random.below(15)));
      const std::string stamp = timestamp_text(days[static_cast<std::size_t>(k)], seconds,
                                               static_cast<int>(random.below(1000)));
      SupportRecordInput input{user.id,         date_text(days[static_cast<std::size_t>(k)]),
                               c.attendance_code, c.start_time, c.end_time, c.work_content,
                               c.condition_code, c.mood_code, c.person_words, c.achievements,
                               c.difficulties, c.staff_support, c.next_note, author.id, std::nullopt};
      stmt->reset();
      // Twenty values in the parameter order of the INSERT above; the last one, the stamp, fills
      // both created_at and updated_at. labels.at throws if a generated code has no label, so the
      // codes made for the contents must match the seeded options.
      auto bound = bind_all(
          *stmt, input.user_id, input.record_date, input.attendance_code,
          labels.at({"attendance", input.attendance_code}), null_if_empty(input.start_time),
          null_if_empty(input.end_time), null_if_empty(input.work_content), input.condition_code,
          labels.at({"condition", input.condition_code}), input.mood_code, labels.at({"mood", input.mood_code}),
          null_if_empty(input.person_words), null_if_empty(input.achievements), null_if_empty(input.difficulties),
          null_if_empty(input.staff_support), null_if_empty(input.next_note), input.staff_id, author.name,
          build_duplicate_key(input), stamp);
      if (!bound) return std::unexpected(fail_text("record bind", bound.error()));
      if (auto done = stmt->run(); !done) return std::unexpected(fail_text("record insert", done.error()));

      // The snapshot function takes a stored record, so one is put together from the input instead
      // of being read back from the database, which saves a query per record.
      SupportRecordDetail detail;
      // Taken before create_entry, whose INSERT would replace this id with that of the audit row.
      detail.id = db.last_insert_rowid();
      detail.user_id = input.user_id;
      detail.record_date = input.record_date;
      detail.attendance_code = input.attendance_code;
      detail.start_time = input.start_time;
      detail.end_time = input.end_time;
      detail.work_content = input.work_content;
      detail.condition_code = input.condition_code;
      detail.mood_code = input.mood_code;
      detail.person_words = input.person_words;
      detail.achievements = input.achievements;
      detail.difficulties = input.difficulties;
      detail.staff_support = input.staff_support;
      detail.next_note = input.next_note;
      detail.staff_id = author.id;
      detail.staff_name_snapshot = author.name;
      // The entry has the same time as its record, and the request id is made from the same day
      // and seconds, so the two rows agree.
      auto entry = audit.create_entry("support_record.create", "support_record", detail.id, author.id, author.name,
                                      stamp, user.name + " の支援記録を登録しました。",
                                      support_record_audit_snapshot(detail), detail.record_date, user.id, user.name,
                                      request_id(days[static_cast<std::size_t>(k)], seconds));
      if (!entry) return std::unexpected(entry.error());
      if (++written % 50000 == 0) std::cerr << "  " << written << " records\n";
    }
  }
  return {};
}

// Fills an initialised file through one connection, which is closed when the function returns. The
// order matters: users need the first staff member as their actor, and records need the ids and
// names of both groups and the labels.
std::expected<void, std::string> fill(const std::filesystem::path& file, std::int64_t count) {
  auto db = open_connection(file);
  if (!db) return std::unexpected(fail_text("open", db.error()));
  // Settings of this connection only: the file keeps SQLite's defaults.
  if (auto fast = db->exec("PRAGMA synchronous = OFF; PRAGMA cache_size = -262144"); !fast) {
    return std::unexpected(fail_text("pragma", fast.error()));
  }
  auto labels = read_labels(*db);
  if (!labels) return std::unexpected(labels.error());
  // One transaction covers all the inserts, so SQLite does not have to commit row by row, which
  // would dominate the time of a large build.
  auto tx = Transaction::begin(*db, Transaction::Mode::Immediate);
  if (!tx) return std::unexpected(fail_text("begin", tx.error()));
  auto audit = AuditWriter::make(*db);
  if (!audit) return std::unexpected(audit.error());
  auto staff = insert_staff(*db, *audit);
  if (!staff) return std::unexpected(staff.error());
  auto users = insert_users(*db, *audit, staff->front());
  if (!users) return std::unexpected(users.error());
  // The counters are set in the same transaction as the people they count, so the two are
  // committed together.
  if (auto counters = set_counters(*db); !counters) return counters;
  if (auto records = insert_records(*db, *audit, count, *users, *staff, *labels); !records) return records;
  if (auto committed = tx->commit(); !committed) return std::unexpected(fail_text("commit", committed.error()));
  return {};
}

// Builds in a folder beside the final one and renames it when it is complete, so an unfinished
// database does not appear under the cache's name. The process id keeps builds running at the same
// time apart.
std::expected<void, std::string> build_cache(const std::filesystem::path& cache_folder, std::int64_t count) {
  const std::filesystem::path building =
      cache_folder.parent_path() / (cache_folder.filename().string() + ".building-" + std::to_string(getpid()));
  std::error_code ec;
  // Clears what an earlier process with the same id may have left behind; a missing folder is no
  // error.
  std::filesystem::remove_all(building, ec);
  if (auto status = initialize_database_at(building); !status) {
    return std::unexpected(fail_text("initialise", status.error()));
  }
  const auto started = std::chrono::steady_clock::now();
  std::cerr << "building the benchmark database of " << count << " records in " << building << "\n";
  if (auto filled = fill(building / kDatabaseFileName, count); !filled) {
    std::filesystem::remove_all(building, ec);
    return filled;
  }
  // The folder has the same parent as its target, so this is a plain rename and not a copy. fill()
  // has already closed its connection by now. The rename fails if the target exists and is not
  // empty.
  std::filesystem::rename(building, cache_folder, ec);
  if (ec) {
    std::filesystem::remove_all(building, ec);  // another run finished the same cache first
    // If the cache is there after all, the run goes on with it and reports success; only a rename
    // that failed without a usable cache is an error.
    if (!std::filesystem::exists(cache_folder / kDatabaseFileName)) return std::unexpected("cannot place the cache");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cerr << "built in " << seconds << " s\n";
  return {};
}

// The cached file of a size, under the builder's version.
std::filesystem::path cache_file(std::int64_t record_count) {
  // For 100000 records and version 2 the folder is records-100000-v2, so a new version leads to a
  // new folder and leaves the old one where it is.
  return bench_root() / ("records-" + std::to_string(record_count) + "-v" + std::to_string(kBuilderVersion)) /
         kDatabaseFileName;
}

}  // namespace

std::filesystem::path bench_root() {
  // An empty variable counts as unset. It is read on each call, so it must not change between
  // preparing a database and resetting its working copy, or the cache would be looked for
  // elsewhere.
  if (const char* dir = std::getenv("TV_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "torvanelis-bench";
}

// Makes sure the cache of this size exists, then gives the run its own copy to write to, so the
// cached file stays as built and later runs start from the same rows.
std::expected<BenchDatabase, std::string> prepare_bench_database(std::int64_t record_count) {
  const std::string size = std::to_string(record_count);
  const std::filesystem::path root = bench_root();
  const std::filesystem::path cache = cache_file(record_count).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return std::unexpected("cannot create " + root.string() + ": " + ec.message());
  // The file is tested, not just its folder, so an empty folder of that name does not count as a
  // cache.
  if (!std::filesystem::exists(cache / kDatabaseFileName)) {
    if (auto built = build_cache(cache, record_count); !built) return std::unexpected(built.error());
  }

  BenchDatabase out;
  out.record_count = record_count;
  out.data_folder = root / ("run-" + size);
  out.scratch_folder = root / ("scratch-" + size);
  out.database_file = out.data_folder / kDatabaseFileName;
  // Both folders are emptied at the start and named by size alone, so two runs of the same size
  // under one root must not overlap.
  for (const auto& folder : {out.data_folder, out.scratch_folder}) {
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  }
  std::filesystem::copy_file(cache / kDatabaseFileName, out.database_file, ec);
  if (ec) return std::unexpected("cannot copy the cached database: " + ec.message());
  // Id 1 and name index 0 describe the first member inserted by insert_staff, and the user below
  // is derived in the same way. Both rest on row ids that count up from 1 in the order of
  // insertion.
  out.operator_staff_id = 1;
  out.operator_name = staff_display_name(0);
  out.month = std::string(kBenchMonth);
  out.user_id = kBenchUserIndex + 1;
  out.user_name = user_display_name(kBenchUserIndex);
  return out;
}

// Undoes what a run has written by copying the cached file over the working one. Connections to
// the working file should be closed first, since its contents change beneath them. It needs the
// cache made by prepare_bench_database and does not build one itself.
std::expected<void, std::string> reset_working_copy(const BenchDatabase& database) {
  std::error_code ec;
  std::filesystem::copy_file(cache_file(database.record_count), database.database_file,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected("cannot copy the cached database: " + ec.message());
  return {};
}

}  // namespace tv::bench
