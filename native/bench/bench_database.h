// The benchmark's database: a record store file of realistic shape with a given number
// of support records (60 users, 25 staff members, one audit entry for each record, user
// and staff member, record dates on the weekdays of four years). It is built once per
// size into a cache folder and reused by later runs; each run works on a fresh copy of
// it, so that the records the benchmark creates and updates never reach the cache.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tv::bench {

inline constexpr int kUserCount = 60;
inline constexpr int kStaffCount = 25;

// What the benchmarks need to know of a prepared database.
struct BenchDatabase {
  std::int64_t record_count = 0;
  std::filesystem::path data_folder;    // the working copy's folder: the application's data folder
  std::filesystem::path database_file;  // the working copy itself
  std::filesystem::path scratch_folder; // where exports and other outputs go
  std::int64_t operator_staff_id = 1;
  std::string operator_name;
  std::string month;          // a month filter that holds about 1/48 of the records
  std::int64_t user_id = 0;   // a user filter that holds about 1/60 of them
  std::string user_name;      // that user's display name, an audit keyword
};

// The folder under which caches and working copies live: $TV_BENCH_DIR, or
// "torvanelis-bench" in the system's temporary folder.
std::filesystem::path bench_root();

// Builds the cached file for `record_count` records when it is missing (in one
// transaction; a half-built file is never left under the cache's name), then copies it
// into a fresh working folder. Progress goes to standard error.
std::expected<BenchDatabase, std::string> prepare_bench_database(std::int64_t record_count);

// Replaces the working copy with the cached file again (no connection may be open on it).
std::expected<void, std::string> reset_working_copy(const BenchDatabase& database);

}  // namespace tv::bench
