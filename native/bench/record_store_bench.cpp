// The benchmark of the record store: what each record, audit and CSV command costs
// through the dispatcher on a database of 50,000 and of 200,000 support records, each
// beside its floor (the same SQL run bare on one open connection; for the CSV export,
// the same SELECT written into a file by hand, and the sqlite3 tool writing the same rows
// in its CSV mode). The repetitions of all cases run in random order (Google Benchmark's
// random interleaving, on unless the command line turns it off), so that a command and its
// floor meet the same state of the machine. It ends with the table of ratios and speed
// goals, the first command of a fresh process against a fresh bare open and query, and
// the memory the export adds to a fresh process, against the file's size.
//
// Run by hand (see README.md beside this file); all times are wall times.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_sql.h"
#include "bench_database.h"
#include "csv_memory_probe.h"
#include "first_command_probe.h"
#include "store/database.h"
#include "store/staff.h"
#include "store/support_record_input.h"
#include "store/support_records.h"
#include "commands/test_application.h"
#include "commands/dispatch.h"
#include "commands/process_start.h"
#include "maintenance/leftover_files.h"
#include "ratio_report.h"
#include "record_texts.h"
#include "base/scripted_dialogs.h"
#include "subprocess.h"

namespace tv::bench {
namespace {

constexpr std::array<std::int64_t, 2> kSizes{50000, 200000};

// One selection of records, in the three forms the benchmark needs: the `filters`
// argument, the parameters ?1..?4 of the record filter clause, and the sqlite3 tool's
// ".parameter set" commands for the same parameters.
struct Selection {
  std::string name;
  std::string filters_json;
  std::vector<BareValue> binds;
  std::vector<std::string> tool_parameters;
};

// An update that alternates between two contents, so that every save changes the audit
// snapshot and writes its entry, with the updatedAt of the previous save each time.
struct Alternating {
  std::int64_t id = 0;
  std::array<SupportRecordInput, 2> inputs;
  std::array<BareRecord, 2> bare;
  std::string updated_at;
  int turn = 0;
};

// Everything the benchmarks of one size share, made once on first use.
struct Fixture {
  BenchDatabase db;
  tv::test::ScriptedDialogs dialogs;
  std::unique_ptr<Application> app;
  // Held as a host holds it: the application pinned to the folder it locked.
  InstanceLock lock = InstanceLock::unavailable();
  std::optional<BareConnection> bare;
  std::vector<std::int64_t> get_ids;
  std::size_t next_get = 0;
  std::map<std::string, Selection> selections;
  std::string duplicate_args;
  std::vector<BareValue> duplicate_binds;
  std::string create_args;
  BareRecord create_record;
  BareRecord archive_record;  // the created record as the archive's entry describes it
  Alternating command_update;
  Alternating floor_update;
  // The last record and audit entry as built: the writes' rows above them are removed
  // after each repetition, so that, in whatever order the cases run, every read meets
  // the database of the size it is named after.
  std::int64_t last_record_id = 0;
  std::int64_t last_audit_id = 0;
};

nlohmann::ordered_json input_json(const SupportRecordInput& in) {
  nlohmann::ordered_json j{{"userId", in.user_id},
                           {"recordDate", in.record_date},
                           {"attendanceCode", in.attendance_code},
                           {"startTime", in.start_time},
                           {"endTime", in.end_time},
                           {"workContent", in.work_content},
                           {"conditionCode", in.condition_code},
                           {"moodCode", in.mood_code},
                           {"personWords", in.person_words},
                           {"achievements", in.achievements},
                           {"difficulties", in.difficulties},
                           {"staffSupport", in.staff_support},
                           {"nextNote", in.next_note},
                           {"staffId", in.staff_id}};
  if (in.expected_updated_at) j["expectedUpdatedAt"] = *in.expected_updated_at;
  return j;
}

std::string dump(const nlohmann::ordered_json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

SupportRecordInput input_of(const SupportRecordDetail& d) {
  return {d.user_id,      d.record_date,  d.attendance_code, d.start_time,   d.end_time,
          d.work_content, d.condition_code, d.mood_code,     d.person_words, d.achievements,
          d.difficulties, d.staff_support, d.next_note,      d.staff_id,     std::nullopt};
}

// The floor's form of an input, checked as the command checks it: the duplicate key, and
// the snapshot and summary the audit entry would carry once it is stored under
// `staff_name`.
std::expected<BareRecord, std::string> bare_record_of(const SupportRecordInput& raw, const std::string& staff_name,
                                                      const std::string& user_name, std::string_view summary_tail) {
  auto checked = validate_support_record_input(raw);
  if (!checked) return std::unexpected("the input is refused: " + checked.error().message);
  const SupportRecordInput& in = *checked;
  BareRecord r{in.user_id,        in.record_date,  in.attendance_code, in.start_time,    in.end_time,
               in.work_content,   in.condition_code, in.mood_code,     in.person_words,  in.achievements,
               in.difficulties,   in.staff_support, in.next_note,      in.staff_id,      build_duplicate_key(in),
               "",                user_name + " " + std::string(summary_tail)};
  SupportRecordDetail stored;
  stored.user_id = in.user_id;
  stored.record_date = in.record_date;
  stored.attendance_code = in.attendance_code;
  stored.start_time = in.start_time;
  stored.end_time = in.end_time;
  stored.work_content = in.work_content;
  stored.condition_code = in.condition_code;
  stored.mood_code = in.mood_code;
  stored.person_words = in.person_words;
  stored.achievements = in.achievements;
  stored.difficulties = in.difficulties;
  stored.staff_support = in.staff_support;
  stored.next_note = in.next_note;
  stored.staff_id = in.staff_id;
  stored.staff_name_snapshot = staff_name;
  r.snapshot = support_record_audit_snapshot(stored);
  return r;
}

std::expected<SupportRecordDetail, std::string> read_record(Connection& db, std::int64_t id) {
  auto found = find_active_support_record(db, id);
  if (!found || !*found) return std::unexpected("record " + std::to_string(id) + " not found");
  return std::move(**found);
}

std::expected<Alternating, std::string> make_alternating(Connection& db, std::int64_t id) {
  auto record = read_record(db, id);
  if (!record) return std::unexpected(record.error());
  const std::string user_name = user_display_name(static_cast<int>(record->user_id - 1));
  Alternating a;
  a.id = id;
  a.updated_at = record->updated_at;
  for (int i = 0; i < 2; ++i) {
    a.inputs[i] = input_of(*record);
    a.inputs[i].work_content += i == 0 ? "（追記A）" : "（追記B）";
    auto bare = bare_record_of(a.inputs[i], record->staff_name_snapshot, user_name, "の支援記録を変更しました。");
    if (!bare) return std::unexpected(bare.error());
    a.bare[i] = std::move(*bare);
  }
  return a;
}

Selection selection(std::string name, nlohmann::ordered_json filters, std::vector<BareValue> binds,
                    std::vector<std::string> tool_parameters) {
  return {std::move(name), dump(filters), std::move(binds), std::move(tool_parameters)};
}

std::expected<std::unique_ptr<Fixture>, std::string> make_fixture(std::int64_t size) {
  auto f = std::make_unique<Fixture>();
  auto db = prepare_bench_database(size);
  if (!db) return std::unexpected(db.error());
  f->db = std::move(*db);
  f->app = tv::test::make_application(f->db.data_folder, f->dialogs);
  f->lock = claim_data_folder(*f->app);
  if (f->lock.state() != InstanceLock::State::Held) return std::unexpected(std::string("the data folder is not locked"));
  f->app->auth().with([&](AuthFields& fields) {
    fields.unlocked = true;
    fields.current_operator = CurrentOperator{f->db.operator_staff_id, f->db.operator_name};
  });
  auto bare = BareConnection::open(f->db.database_file);
  if (!bare) return std::unexpected(bare.error());
  f->bare.emplace(std::move(*bare));

  for (std::int64_t i = 0; i < 997; ++i) f->get_ids.push_back(1 + i * size / 997);

  const std::string& month = f->db.month;
  f->selections["month"] = selection("month", {{"month", month}}, {month, nullptr, nullptr, nullptr},
                                     {".parameter set ?1 \"'" + month + "'\""});
  f->selections["user"] = selection("user", {{"userId", f->db.user_id}}, {nullptr, nullptr, f->db.user_id, nullptr},
                                    {".parameter set ?3 " + std::to_string(f->db.user_id)});
  f->selections["all"] = selection("all", nlohmann::ordered_json::object(), {nullptr, nullptr, nullptr, nullptr}, {});

  auto connection = open_connection(f->db.database_file);
  if (!connection) return std::unexpected(connection.error().detail);

  // The duplicate check asks about a copy of an existing record: one candidate answers.
  auto original = read_record(*connection, size / 3);
  if (!original) return std::unexpected(original.error());
  const SupportRecordInput duplicate = input_of(*original);
  f->duplicate_args = dump({{"input", input_json(duplicate)}});
  auto checked = bare_record_of(duplicate, original->staff_name_snapshot, "", "");
  if (!checked) return std::unexpected(checked.error());
  f->duplicate_binds = {std::int64_t{0},     checked->user_id,  checked->record_date, checked->attendance_code,
                        checked->start_time, checked->end_time, checked->staff_id,    checked->duplicate_key};

  // New records go to the last user on the last day, with a content of the usual kind.
  Random random(42);
  RecordContent c = make_record_content(random);
  while (c.attendance_code != "present") c = make_record_content(random);
  const std::int64_t create_user = kUserCount;
  const std::int64_t create_staff = 3;
  const SupportRecordInput created{create_user,   "2026-03-31",   c.attendance_code, c.start_time,
                                   c.end_time,    c.work_content, c.condition_code,  c.mood_code,
                                   c.person_words, c.achievements, c.difficulties,   c.staff_support,
                                   c.next_note,   create_staff,   std::nullopt};
  f->create_args = dump({{"input", input_json(created)}});
  auto create_record = bare_record_of(created, staff_display_name(static_cast<int>(create_staff - 1)),
                                      user_display_name(static_cast<int>(create_user - 1)), "の支援記録を登録しました。");
  if (!create_record) return std::unexpected(create_record.error());
  f->create_record = std::move(*create_record);
  auto archive_record = bare_record_of(created, staff_display_name(static_cast<int>(create_staff - 1)),
                                       user_display_name(static_cast<int>(create_user - 1)), "の支援記録を無効にしました。");
  if (!archive_record) return std::unexpected(archive_record.error());
  f->archive_record = std::move(*archive_record);

  const std::int64_t middle = size / 2;
  auto command_update = make_alternating(*connection, middle);
  if (!command_update) return std::unexpected(command_update.error());
  f->command_update = std::move(*command_update);
  auto floor_update = make_alternating(*connection, middle + 1);
  if (!floor_update) return std::unexpected(floor_update.error());
  f->floor_update = std::move(*floor_update);

  for (auto [table, id] : {std::pair{"support_records", &f->last_record_id}, std::pair{"audit_logs", &f->last_audit_id}}) {
    auto last = f->bare->query(std::string("SELECT MAX(id) FROM ") + table, {}, true);
    if (!last || f->bare->first_row().size() != 1) return std::unexpected(std::string("cannot read the last id of ") + table);
    *id = std::stoll(f->bare->first_row()[0]);
  }
  return f;
}

std::map<std::int64_t, std::unique_ptr<Fixture>>& fixtures() {
  static std::map<std::int64_t, std::unique_ptr<Fixture>> all;
  return all;
}

// The fixture of a size, made on first use (outside any timed loop); null after a failure,
// which is then reported as the benchmark's error.
Fixture* fixture_for(std::int64_t size, benchmark::State& state) {
  static std::map<std::int64_t, std::string> errors;
  auto& all = fixtures();
  if (!all.contains(size) && !errors.contains(size)) {
    auto made = make_fixture(size);
    if (made) {
      all[size] = std::move(*made);
    } else {
      errors[size] = made.error();
    }
  }
  if (errors.contains(size)) {
    state.SkipWithError(errors[size].c_str());
    return nullptr;
  }
  return all[size].get();
}

bool dispatch(benchmark::State& state, Fixture& f, std::string_view name, const std::string& args,
              std::string* reply = nullptr) {
  auto outcome = dispatch_command(*f.app, name, args);
  if (!outcome || !outcome->ok) {
    static std::string message;
    message = std::string(name) + " failed: " + (outcome ? outcome->json : "unknown command");
    state.SkipWithError(message.c_str());
    return false;
  }
  benchmark::DoNotOptimize(outcome->json.data());
  if (reply) *reply = std::move(outcome->json);
  return true;
}

template <class T>
bool check(benchmark::State& state, const std::expected<T, std::string>& result) {
  if (result) return true;
  static std::string message;
  message = result.error();
  state.SkipWithError(message.c_str());
  return false;
}

bool floor_query(benchmark::State& state, Fixture& f, const std::string& sql, const std::vector<BareValue>& binds) {
  auto rows = f.bare->query(sql, binds);
  benchmark::DoNotOptimize(f.bare->checksum());
  return check(state, rows);
}

std::string sqlite3_tool() {
  const char* tool = std::getenv("TV_SQLITE3");
  return tool != nullptr && *tool != '\0' ? tool : "sqlite3";
}

// The sqlite3 tool writing the export's rows in CSV mode, CR LF at each line's end.
bool sqlite3_export(benchmark::State& state, Fixture& f, const Selection& s) {
  std::vector<std::string> argv{sqlite3_tool(), "-csv", "-newline", "\r\n"};
  for (const std::string& parameter : s.tool_parameters) {
    argv.push_back("-cmd");
    argv.push_back(parameter);
  }
  argv.push_back(f.db.database_file.string());
  argv.push_back(kExportRecordsSql);
  auto run = run_subprocess(argv, f.db.scratch_folder / ("sqlite3-" + s.name + ".csv"));
  if (!check(state, run)) return false;
  if (run->exit_code != 0) {
    state.SkipWithError("the sqlite3 tool failed");
    return false;
  }
  return true;
}

std::string updated_at_of(const std::string& reply) {
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("updatedAt") || !parsed["updatedAt"].is_string()) return "";
  return parsed["updatedAt"].get<std::string>();
}

using Step = std::function<bool(benchmark::State&, Fixture&)>;

// Archives a record made for it just before, by the floor's SQL with the timer paused,
// so that each archive meets an active record of the usual kind: through the command
// (`through_command`) or by the floor's SQL.
Step archive_step(bool through_command) {
  return [through_command](benchmark::State& state, Fixture& f) {
    static const std::string kReason = "記録の重複のため";
    state.PauseTiming();
    auto made = bare_create_record(*f.bare, f.create_record, f.db.operator_staff_id, f.db.operator_name);
    state.ResumeTiming();
    if (!check(state, made)) return false;
    if (through_command) return dispatch(state, f, "archive_support_record", dump({{"id", *made}, {"reason", kReason}}));
    return check(state, bare_archive_record(*f.bare, *made, f.archive_record, kReason, f.db.operator_staff_id,
                                            f.db.operator_name));
  };
}

// Frees one 16 MiB block, as the first large list or export of a running application
// does. glibc then raises its mmap and trim thresholds and stops handing the top of the
// heap back to the kernel at every command, which before that costs each command page
// faults (the page cache that every new connection allocates and frees again).
void settle_allocator() {
  static bool settled = false;
  if (settled) return;
  void* block = std::malloc(16u << 20);
  benchmark::DoNotOptimize(block);
  std::free(block);
  settled = true;
}

// Removes the records and audit entries that the writes added (outside the timed loop).
bool remove_added_rows(benchmark::State& state, Fixture& f) {
  const std::vector<std::pair<const char*, std::int64_t>> tables{{"DELETE FROM audit_logs WHERE id > ?1", f.last_audit_id},
                                                                  {"DELETE FROM support_records WHERE id > ?1", f.last_record_id}};
  for (const auto& [sql, last] : tables) {
    if (!check(state, f.bare->query(sql, {last}))) return false;
  }
  return true;
}

// Registers one benchmark "<size>/<case>/<side>" that repeats `step`; `writes` removes
// what the step added once the repetition is over.
std::string add_benchmark(std::int64_t size, const std::string& case_name, const std::string& side, Step step,
                          bool settle, bool writes) {
  const std::string name = std::to_string(size) + "/" + case_name + "/" + side;
  auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), [size, step, settle, writes](benchmark::State& state) {
    Fixture* f = fixture_for(size, state);
    if (f == nullptr) return;
    if (settle) settle_allocator();
    for (auto _ : state) {
      if (!step(state, *f)) break;
    }
    if (writes) remove_added_rows(state, *f);
  });
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
  add_min_statistic(benchmark);
  return name;
}

struct Sides {
  Step command = nullptr;
  std::string floor_label = "";
  Step floor = nullptr;
  Step fresh = nullptr;  // the floor on a fresh connection, where it explains the difference
  bool settle = true;  // false only for the cases measured before the allocator settles
  bool writes = false;  // the case adds rows, removed after each repetition
};

void add_case(std::vector<ReportCase>& cases, std::int64_t size, const std::string& case_name, Goal goal, Sides sides) {
  ReportCase c{case_name, std::to_string(size),
               add_benchmark(size, case_name, "command", std::move(sides.command), sides.settle, sides.writes), "",
               sides.floor ? sides.floor_label : "—", goal, ""};
  if (sides.floor) {
    c.floor_benchmark = add_benchmark(size, case_name, "floor", std::move(sides.floor), sides.settle, sides.writes);
  }
  if (sides.fresh) {
    c.fresh_benchmark = add_benchmark(size, case_name, "fresh", std::move(sides.fresh), sides.settle, sides.writes);
  }
  cases.push_back(std::move(c));
}

Step command(std::string name, std::function<std::string(Fixture&)> args) {
  return [name = std::move(name), args = std::move(args)](benchmark::State& state, Fixture& f) {
    return dispatch(state, f, name, args(f));
  };
}

Step bare(std::function<const std::string&(Fixture&)> sql, std::function<std::vector<BareValue>(Fixture&)> binds) {
  return [sql = std::move(sql), binds = std::move(binds)](benchmark::State& state, Fixture& f) {
    return floor_query(state, f, sql(f), binds(f));
  };
}

// The same SQL on a connection opened for it and closed after it, as each command's is.
Step fresh(std::function<const std::string&(Fixture&)> sql, std::function<std::vector<BareValue>(Fixture&)> binds) {
  return [sql = std::move(sql), binds = std::move(binds)](benchmark::State& state, Fixture& f) {
    auto db = BareConnection::open(f.db.database_file);
    if (!check(state, db)) return false;
    auto rows = db->query(sql(f), binds(f));
    benchmark::DoNotOptimize(db->checksum());
    return check(state, rows);
  };
}

const std::string& get_sql(Fixture&) { return kGetRecordSql; }
std::vector<BareValue> get_binds(Fixture& f) { return {f.get_ids[f.next_get++ % f.get_ids.size()]}; }

// What every command pays before its own work: the open and the initialisation, the
// cheapest command on top of them, and the status command. `settled` chooses the state
// of the allocator they run in (see settle_allocator).
void register_fixed_costs(std::vector<ReportCase>& cases, std::int64_t size, bool settled) {
  const std::string heap = settled ? "" : " [start heap]";
  add_case(cases, size, "open_database (initialise + open)" + heap, Goal::FixedCost,
           {[](benchmark::State& state, Fixture& f) {
              auto db = open_database(*f.app);
              return check(state, db ? std::expected<void, std::string>() : std::unexpected(db.error().detail));
            },
            "one bare open + close",
            [](benchmark::State& state, Fixture& f) { return check(state, BareConnection::open(f.db.database_file)); },
            nullptr, settled});
  add_case(cases, size, "get_database_status" + heap, Goal::None,
           {command("get_database_status", [](Fixture&) { return "{}"; }), "", nullptr, nullptr, settled});
  add_case(cases, size, "get_support_record" + heap, Goal::TwiceFloorAndAddedCost,
           {[](benchmark::State& state, Fixture& f) {
              const std::int64_t id = f.get_ids[f.next_get++ % f.get_ids.size()];
              return dispatch(state, f, "get_support_record", "{\"id\":" + std::to_string(id) + "}");
            },
            "same SQL, bare", bare(get_sql, get_binds), fresh(get_sql, get_binds), settled});
}

// The CSV export of one selection, held against two floors, each of its own row in the
// table beside the one run of the command: the same SELECT on an open connection with
// its rows written into a file by hand (BareConnection::query_to_csv_file), and the
// sqlite3 tool writing them in its CSV mode.
void register_csv_export(std::vector<ReportCase>& cases, std::int64_t size, const std::string& key) {
  const std::string label = "export_support_records_csv " + key;
  const std::string command = add_benchmark(
      size, label, "command",
      [key](benchmark::State& state, Fixture& f) {
        f.dialogs.standing_answer = DialogAnswer::path((f.db.scratch_folder / ("export-" + key + ".csv")).string());
        return dispatch(state, f, "export_support_records_csv", "{\"filters\":" + f.selections[key].filters_json + "}");
      },
      true, false);
  const std::string by_hand = add_benchmark(
      size, label, "floor",
      [key](benchmark::State& state, Fixture& f) {
        auto rows = f.bare->query_to_csv_file(kExportRecordsSql, f.selections[key].binds,
                                              f.db.scratch_folder / ("bare-" + key + ".csv"));
        return check(state, rows);
      },
      true, false);
  const std::string tool = add_benchmark(
      size, label, "sqlite3",
      [key](benchmark::State& state, Fixture& f) { return sqlite3_export(state, f, f.selections[key]); }, true, false);
  cases.push_back({label, std::to_string(size), command, by_hand, "bare SELECT written to a file", Goal::CsvBareSpeed, ""});
  cases.push_back({label, std::to_string(size), command, tool, "sqlite3 -csv tool", Goal::CsvSpeed, ""});
}

// An export of the month onto a file with a second name, which is written in place: the
// whole export made first, then copied into the file beside its whole copy (one copy
// more than an ordinary export), held against the same two floors.
void register_owner_kept_csv_export(std::vector<ReportCase>& cases, std::int64_t size) {
  const std::string label = "export_support_records_csv month [written in place]";
  const std::string command = add_benchmark(
      size, label, "command",
      [](benchmark::State& state, Fixture& f) {
        const std::filesystem::path kept = f.db.scratch_folder / "export-kept.csv";
        if (!std::filesystem::exists(kept)) {
          std::ofstream(kept) << "earlier";
          std::filesystem::create_hard_link(kept, f.db.scratch_folder / "export-kept-second-name.csv");
        }
        f.dialogs.standing_answer = DialogAnswer::path(kept.string());
        return dispatch(state, f, "export_support_records_csv", "{\"filters\":" + f.selections["month"].filters_json + "}");
      },
      true, false);
  const std::string by_hand = add_benchmark(
      size, label, "floor",
      [](benchmark::State& state, Fixture& f) {
        auto rows = f.bare->query_to_csv_file(kExportRecordsSql, f.selections["month"].binds,
                                              f.db.scratch_folder / "bare-kept.csv");
        return check(state, rows);
      },
      true, false);
  const std::string tool = add_benchmark(
      size, label, "sqlite3",
      [](benchmark::State& state, Fixture& f) { return sqlite3_export(state, f, f.selections["month"]); }, true, false);
  cases.push_back({label, std::to_string(size), command, by_hand, "bare SELECT written to a file", Goal::CsvBareSpeed, ""});
  cases.push_back({label, std::to_string(size), command, tool, "sqlite3 -csv tool", Goal::CsvSpeed, ""});
}

// `name` in the scratch folder, with nothing there (VACUUM INTO wants no file there).
std::filesystem::path free_copy_path(Fixture& f, const char* name) {
  const std::filesystem::path copy = f.db.scratch_folder / name;
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  return copy;
}

// A backup through the command (the save dialog answering a path; the copy made beside
// it, its metadata written, flushed, renamed into place, the time and the audit entry
// recorded), held against two floors, each of its own row: the same VACUUM INTO on the
// open bare connection, and the sqlite3 tool making the same copy.
void register_backup(std::vector<ReportCase>& cases, std::int64_t size) {
  const std::string label = "create_backup";
  const std::string command = add_benchmark(
      size, label, "command",
      [](benchmark::State& state, Fixture& f) {
        f.dialogs.standing_answer = DialogAnswer::path((f.db.scratch_folder / "backup.tvb").string());
        return dispatch(state, f, "create_backup", "{}");
      },
      true, true);
  const std::string bare_copy = add_benchmark(
      size, label, "floor",
      [](benchmark::State& state, Fixture& f) {
        return check(state, f.bare->query("VACUUM main INTO ?1", {free_copy_path(f, "bare-backup.tvb").string()}));
      },
      true, false);
  const std::string tool = add_benchmark(
      size, label, "sqlite3",
      [](benchmark::State& state, Fixture& f) {
        const std::filesystem::path copy = free_copy_path(f, "sqlite3-backup.tvb");
        auto run = run_subprocess({sqlite3_tool(), f.db.database_file.string(), "VACUUM main INTO '" + copy.string() + "'"},
                                  f.db.scratch_folder / "sqlite3-backup.out");
        if (!check(state, run)) return false;
        if (run->exit_code != 0) {
          state.SkipWithError("the sqlite3 tool failed");
          return false;
        }
        return true;
      },
      true, false);
  cases.push_back({label, std::to_string(size), command, bare_copy, "bare VACUUM INTO", Goal::TwiceFloor, ""});
  cases.push_back({label, std::to_string(size), command, tool, "sqlite3 tool, VACUUM INTO", Goal::TwiceFloor, ""});
}

// A start of the window or the test host: claim_data_folder (the instance lock, the pin,
// the narrowing of an install left open to other accounts, the sweep of leftovers),
// beside the same start without the narrowing (the lock, the pin and the sweep alone).
// The install is one of its own in the scratch folder, as every start after the first
// meets it: a live file, a developer log and 30 safety copies, all private already. The
// narrowing reads no database, so the records' number does not matter.
void register_start(std::vector<ReportCase>& cases, std::int64_t size) {
  static const auto install = [](Fixture& f) {
    const std::filesystem::path folder = f.db.scratch_folder / "start-install";
    if (!std::filesystem::exists(folder / kDatabaseFileName)) {
      (void)initialize_database_at(folder);
      std::ofstream(folder / "developer.log") << "occurred_at=1\terror_code=X\toperation=y\n";
      std::filesystem::create_directories(folder / "restore-backups");
      for (int i = 0; i < 30; ++i) {
        std::ofstream(folder / "restore-backups" / ("トルバネル_before_restore_" + std::to_string(i) + ".tvb")) << "x";
      }
      // A first start narrows it once; the ones measured meet it narrowed.
      auto app = tv::test::make_application(folder);
      (void)claim_data_folder(*app);
    }
    return folder;
  };
  const auto held = [](benchmark::State& state, const InstanceLock& lock) {
    if (lock.state() == InstanceLock::State::Held) return true;
    state.SkipWithError("the start install could not be locked");
    return false;
  };
  add_case(cases, size, "claim_data_folder (start)", Goal::AddedCost,
           {[held](benchmark::State& state, Fixture& f) {
              auto app = tv::test::make_application(install(f));
              InstanceLock lock = claim_data_folder(*app);
              return held(state, lock);
            },
            "lock, pin, leftovers",
            [held](benchmark::State& state, Fixture& f) {
              auto app = tv::test::make_application(install(f));
              InstanceLock lock = InstanceLock::take(install(f));
              app->pin_to(lock.folder(), lock.descriptor());
              if (lock.state() == InstanceLock::State::Held) remove_leftover_files_at(lock.descriptor());
              return held(state, lock);
            }});
}

// The benchmarks of one size, reads first so that the records the writes add come last.
void register_size(std::vector<ReportCase>& cases, std::int64_t size) {
  const std::string kBare = "same SQL, bare";
  register_fixed_costs(cases, size, true);

  for (const char* which : {"month", "user", "all"}) {
    const std::string key = which;
    add_case(cases, size, "list_support_records " + key, key == "all" ? Goal::None : Goal::TwiceFloor,
             {command("list_support_records",
                      [key](Fixture& f) { return "{\"filters\":" + f.selections[key].filters_json + "}"; }),
              kBare,
              bare([](Fixture&) -> const std::string& { return kListRecordsSql; },
                   [key](Fixture& f) { return f.selections[key].binds; })});
  }

  add_case(cases, size, "check_duplicate_support_record", Goal::TwiceFloor,
           {command("check_duplicate_support_record", [](Fixture& f) { return f.duplicate_args; }), kBare,
            bare([](Fixture&) -> const std::string& { return kDuplicateSql; },
                 [](Fixture& f) { return f.duplicate_binds; })});

  for (const char* which : {"month", "all"}) {
    const std::string key = which;
    add_case(cases, size, "count_support_records_for_export " + key, Goal::TwiceFloor,
             {command("count_support_records_for_export",
                      [key](Fixture& f) { return "{\"filters\":" + f.selections[key].filters_json + "}"; }),
              kBare,
              bare([](Fixture&) -> const std::string& { return kCountRecordsSql; },
                   [key](Fixture& f) { return f.selections[key].binds; })});
  }

  struct AuditCase {
    std::string name;
    std::function<std::optional<std::string>(Fixture&)> keyword;
  };
  const std::vector<AuditCase> audit_cases{
      {"list_audit_logs", [](Fixture&) { return std::optional<std::string>(); }},
      {"list_audit_logs keyword=user name", [](Fixture& f) { return std::optional<std::string>(f.db.user_name); }},
      {"list_audit_logs keyword=no match", [](Fixture&) { return std::optional<std::string>("該当なしの語句"); }},
  };
  for (const AuditCase& audit : audit_cases) {
    auto keyword = audit.keyword;
    auto sql = [](Fixture&) -> const std::string& { return kAuditListSql; };
    auto binds = [keyword](Fixture& f) {
      std::vector<BareValue> values(7, nullptr);
      if (auto k = keyword(f)) values[6] = "%" + *k + "%";
      return values;
    };
    add_case(cases, size, audit.name, Goal::None,
             {command("list_audit_logs",
                      [keyword](Fixture& f) {
                        nlohmann::ordered_json filters = nlohmann::ordered_json::object();
                        if (auto k = keyword(f)) filters["keyword"] = *k;
                        return dump({{"filters", filters}});
                      }),
              kBare, bare(sql, binds), fresh(sql, binds)});
  }

  for (const char* which : {"month", "user", "all"}) register_csv_export(cases, size, which);
  register_owner_kept_csv_export(cases, size);
  register_backup(cases, size);
  if (size == kSizes.front()) register_start(cases, size);

  add_case(cases, size, "create_support_record", Goal::TwiceFloor,
           {command("create_support_record", [](Fixture& f) { return f.create_args; }), kBare,
            [](benchmark::State& state, Fixture& f) {
              return check(state,
                           bare_create_record(*f.bare, f.create_record, f.db.operator_staff_id, f.db.operator_name));
            },
            nullptr, true, true});

  add_case(cases, size, "archive_support_record", Goal::TwiceFloor,
           {archive_step(true), kBare, archive_step(false), nullptr, true, true});

  add_case(cases, size, "update_support_record", Goal::TwiceFloor, {
      [](benchmark::State& state, Fixture& f) {
        Alternating& u = f.command_update;
        SupportRecordInput input = u.inputs[u.turn];
        input.expected_updated_at = u.updated_at;
        std::string reply;
        if (!dispatch(state, f, "update_support_record",
                      dump({{"id", u.id}, {"input", input_json(input)}}), &reply)) {
          return false;
        }
        u.updated_at = updated_at_of(reply);
        u.turn ^= 1;
        return true;
      },
      kBare, [](benchmark::State& state, Fixture& f) {
        Alternating& u = f.floor_update;
        auto updated = bare_update_record(*f.bare, u.id, u.bare[u.turn], u.bare[u.turn ^ 1].snapshot, u.updated_at,
                                          f.db.operator_staff_id, f.db.operator_name);
        if (!check(state, updated)) return false;
        u.updated_at = *updated;
        u.turn ^= 1;
        return true;
      },
      nullptr, true, true});
}

// The first command of a fresh process against a fresh bare open and query, for every
// size that ran.
void print_first_command_table(std::ostream& out) {
  constexpr int kRounds = 21;
  print_first_command_header(out);
  for (auto& [size, f] : fixtures()) {
    // The children claim the folder as a host does, so this process lets go of it; its
    // application runs no command after this.
    f->lock = InstanceLock::unavailable();
    auto times = probe_first_command(f->db.data_folder, f->get_ids, kRounds);
    if (!times) {
      out << "| " << size << " | probe failed: " << times.error() << " |\n";
      continue;
    }
    print_first_command_row(out, size, *times);
  }
}

std::string mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / (1024.0 * 1024.0));
  return text;
}

std::string times_of(long kib, std::uintmax_t file_bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(kib) * 1024.0 / static_cast<double>(file_bytes));
  return text;
}

// The export's memory, counted from fresh processes, for every size that ran, against
// the size of the file it wrote: the peak of a process whose first command is the export
// less the peak of one that only started.
void print_memory_table(std::ostream& out) {
  out << "\n| records | export | rows | file MiB | peak MiB, exporting process | peak MiB, idle process | "
         "added MiB | added / file | goal < 8 MiB added |\n"
      << "|---:|---|---:|---:|---:|---:|---:|---:|---|\n";
  for (auto& [size, f] : fixtures()) {
    // On the database as built: without the records that the write benchmarks added.
    if (auto reset = reset_working_copy(f->db); !reset) {
      out << "| " << size << " | — | " << reset.error() << " |\n";
      continue;
    }
    for (const char* which : {"month", "user", "all"}) {
      const Selection& s = f->selections[which];
      const auto file = f->db.scratch_folder / ("memory-" + s.name + ".csv");
      auto probe = probe_csv_memory(f->db.data_folder, s.filters_json, file);
      if (!probe) {
        out << "| " << size << " | " << which << " | probe failed: " << probe.error() << " |\n";
        continue;
      }
      const bool met = probe->added_kib() < 8 * 1024;
      out << "| " << size << " | " << which << " | " << probe->rows << " | "
          << mib(static_cast<double>(probe->file_bytes)) << " | " << mib(probe->export_peak_kib * 1024.0) << " | "
          << mib(probe->idle_peak_kib * 1024.0) << " | " << mib(probe->added_kib() * 1024.0) << " | "
          << times_of(probe->added_kib(), probe->file_bytes) << " | " << (met ? "met" : "missed") << " |\n";
    }
  }
  out.flush();
}

}  // namespace
}  // namespace tv::bench

int main(int argc, char** argv) {
  using namespace tv::bench;
  // As the window and the test host start: the allocator's thresholds fixed first.
  tv::set_allocator_thresholds();
  if (argc > 1 && std::strcmp(argv[1], kCsvMemoryProbeFlag) == 0) return run_csv_memory_probe_child(argc, argv);

  if (argc > 1 && std::strcmp(argv[1], kFirstCommandProbeFlag) == 0) return run_first_command_probe_child(argc, argv);

  // Our own flags, taken out before Google Benchmark reads the rest.
  bool memory_probe = true;
  bool first_command = true;
  bool interleaving_given = false;
  bool repetitions_given = false;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-memory-probe") {
      memory_probe = false;
    } else if (arg == "--no-first-command") {
      first_command = false;
    } else {
      interleaving_given = interleaving_given || arg.starts_with("--benchmark_enable_random_interleaving");
      repetitions_given = repetitions_given || arg.starts_with("--benchmark_repetitions");
      args.push_back(argv[i]);
    }
  }
  // The two sides of every ratio alternate: the repetitions of all cases run in random
  // order, five of each unless the command line says otherwise.
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char repetitions[] = "--benchmark_repetitions=5";
  if (!interleaving_given) args.push_back(interleaving);
  if (!repetitions_given) args.push_back(repetitions);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();

  // Every case runs in the allocator's settled state; the first command of a process is
  // measured in fresh processes of its own (below).
  std::vector<ReportCase> cases;
  for (std::int64_t size : kSizes) register_size(cases, size);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_ratio_table(std::cout, collector, cases);
  if (first_command) print_first_command_table(std::cout);
  if (memory_probe) print_memory_table(std::cout);
  benchmark::Shutdown();
  return 0;
}
