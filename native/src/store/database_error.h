// The low-level failure of the record store, carried inside every error family. Its
// detail is for debugging only: it is never shown to the user nor written to the log.
#pragma once

#include <string>
#include <utility>

namespace tv {

struct DatabaseError {
  enum class Kind {
    Sqlite,  // reported by SQLite, or met while reading a result
    Io,      // a file-system failure (the data folder cannot be created)
    Path,    // the platform cannot resolve the data folder
  };
  Kind kind = Kind::Sqlite;
  std::string detail;
  // SQLite failed for want of space: the disk or the quota is full. No fault of the file
  // it was writing, which callers that judge a file must not blame.
  bool no_space = false;
  // SQLite failed at the disk, at opening the file or for want of memory or space (an
  // I/O error, cannot open, out of memory, full): the fault lies outside the content of
  // the file it was reading, which callers that judge a file must not blame on it.
  bool outside_the_content = false;

  static DatabaseError sqlite(std::string d) { return {Kind::Sqlite, std::move(d)}; }
  static DatabaseError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static DatabaseError path(std::string d) { return {Kind::Path, std::move(d)}; }
};

}  // namespace tv
