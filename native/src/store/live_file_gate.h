// The gate of the live database file. A restore puts a new file in place of the live one
// while dialog commands may run beside it; a connection that stayed open across that
// exchange would go on reading and writing the replaced file, and its changes would be
// lost. So every connection to the live file holds a lease for as long as it is open, and
// the exchange of the file waits until no lease is held and keeps new ones waiting until
// the new file is in place.
//
// Leases are counted per data folder. A lease never waits for an exchange that is only
// waiting to begin, so a thread that opens a second connection while holding one can
// never deadlock against a restore; the restore instead waits a bounded time. The thread
// that runs an exchange may take leases of its own meanwhile (the safety copy reads the
// live file), and must close them before it replaces the file.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "store/database_error.h"
#include "store/sqlite.h"

namespace tv {

// One open connection's hold on the live file of a folder. Move-only; released when
// destroyed. An empty lease holds nothing.
class LiveFileLease {
 public:
  LiveFileLease() = default;
  LiveFileLease(LiveFileLease&& other) noexcept;
  LiveFileLease& operator=(LiveFileLease&& other) noexcept;
  LiveFileLease(const LiveFileLease&) = delete;
  LiveFileLease& operator=(const LiveFileLease&) = delete;
  ~LiveFileLease();

 private:
  friend LiveFileLease enter_live_file(const std::filesystem::path& folder);
  explicit LiveFileLease(std::string key) : key_(std::move(key)) {}
  void release();
  std::string key_;  // empty once released
};

// Waits while another thread exchanges the live file of `folder`, then takes a lease.
LiveFileLease enter_live_file(const std::filesystem::path& folder);

// Hands `lease` to `db`: it is released when the connection closes, however that happens.
// Fails (with the lease released) only when SQLite refuses to keep it.
std::expected<void, DatabaseError> hold_until_closed(Connection& db, LiveFileLease lease);

// The exclusive hold of a folder's live file during an exchange. Move-only; the exchange
// ends (and waiting connections go ahead) when it is destroyed.
class LiveFileExchange {
 public:
  LiveFileExchange(LiveFileExchange&& other) noexcept;
  LiveFileExchange& operator=(LiveFileExchange&&) = delete;
  LiveFileExchange(const LiveFileExchange&) = delete;
  LiveFileExchange& operator=(const LiveFileExchange&) = delete;
  ~LiveFileExchange();

 private:
  friend std::expected<LiveFileExchange, DatabaseError> begin_live_file_exchange(
      const std::filesystem::path& folder, std::chrono::milliseconds timeout);
  explicit LiveFileExchange(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

// Waits until no connection to the live file of `folder` is open (at most `timeout`;
// then a Sqlite failure, "the database is busy"), then holds the file for this thread.
std::expected<LiveFileExchange, DatabaseError> begin_live_file_exchange(const std::filesystem::path& folder,
                                                                        std::chrono::milliseconds timeout);

// The number of leases held on the live file of `folder` now (for tests).
int open_live_file_leases(const std::filesystem::path& folder);

}  // namespace tv
