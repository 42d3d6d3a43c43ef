// The live-file gate (see live_file_gate.h): one mutex and one condition variable over
// the state of every data folder seen in this process. A lease rides on its connection
// as the user data of a function registered on it, whose destructor SQLite runs when the
// connection closes; so the lease ends with the connection whoever closes it.
#include "store/live_file_gate.h"

#include <sqlite3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace tv {
namespace {

// What the gate knows of one folder. Entries are kept for the life of the process (one
// per data folder, a handful even in the tests), so no waiter ever holds a reference to
// an entry that goes away.
struct FolderState {
  int leases = 0;
  bool exchanging = false;
  std::thread::id exchanger;
};

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, FolderState> folders;
};

Gate& gate() {
  static Gate instance;
  return instance;
}

// One text per folder, however the path was written (relative, with dots or a trailing
// separator).
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) absolute = folder;
  std::filesystem::path normal = absolute.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal.native();
}

// The function that carries a lease on a connection; calling it does nothing.
void lease_function(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

void drop_lease(void* lease) { delete static_cast<LiveFileLease*>(lease); }

}  // namespace

LiveFileLease::LiveFileLease(LiveFileLease&& other) noexcept : key_(std::exchange(other.key_, {})) {}

LiveFileLease& LiveFileLease::operator=(LiveFileLease&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::exchange(other.key_, {});
  }
  return *this;
}

LiveFileLease::~LiveFileLease() { release(); }

void LiveFileLease::release() {
  if (key_.empty()) return;
  Gate& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    --g.folders[key_].leases;
  }
  g.changed.notify_all();
  key_.clear();
}

LiveFileLease enter_live_file(const std::filesystem::path& folder) {
  std::string key = folder_key(folder);
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  FolderState& state = g.folders[key];
  const std::thread::id self = std::this_thread::get_id();
  g.changed.wait(lock, [&] { return !state.exchanging || state.exchanger == self; });
  ++state.leases;
  return LiveFileLease(std::move(key));
}

std::expected<void, DatabaseError> hold_until_closed(Connection& db, LiveFileLease lease) {
  auto* held = new LiveFileLease(std::move(lease));
  // On failure SQLite runs the destructor itself, which releases the lease.
  const int rc = sqlite3_create_function_v2(db.handle(), "tv_live_file_lease", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                            held, lease_function, nullptr, nullptr, drop_lease);
  if (rc != SQLITE_OK) return std::unexpected(db.last_error());
  return {};
}

LiveFileExchange::LiveFileExchange(LiveFileExchange&& other) noexcept : key_(std::exchange(other.key_, {})) {}

LiveFileExchange::~LiveFileExchange() {
  if (key_.empty()) return;
  Gate& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    FolderState& state = g.folders[key_];
    state.exchanging = false;
    state.exchanger = {};
  }
  g.changed.notify_all();
}

std::expected<LiveFileExchange, DatabaseError> begin_live_file_exchange(const std::filesystem::path& folder,
                                                                        std::chrono::milliseconds timeout) {
  std::string key = folder_key(folder);
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  FolderState& state = g.folders[key];
  if (!g.changed.wait_for(lock, timeout, [&] { return !state.exchanging && state.leases == 0; })) {
    return std::unexpected(DatabaseError::sqlite("the database is busy: connections stayed open"));
  }
  state.exchanging = true;
  state.exchanger = std::this_thread::get_id();
  return LiveFileExchange(std::move(key));
}

int open_live_file_leases(const std::filesystem::path& folder) {
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.folders[folder_key(folder)].leases;
}

}  // namespace tv
