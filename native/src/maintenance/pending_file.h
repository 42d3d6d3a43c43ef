// A file written where the user chose, without ever exposing a half-written one: the
// bytes go into a temporary file of this call's own beside the target (a name no other
// call shares, created exclusively and without following a link), which is flushed to
// the disk and only then renamed onto the target in one atomic step. A failure at any
// step removes the temporary and leaves a file already at the target as it was. Backups
// (filled by SQLite) and CSV exports (filled by us) are both written this way.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "maintenance/file_operations.h"

namespace tv {

// What placing the file does with a file that is already at the target.
enum class ExistingTarget {
  Replace,  // the new file takes its place (a user's chosen file); a link there is
            // replaced itself, never written through
  Keep,     // the placing fails with `file_exists` and the file stays
};

// What may lie beside the temporary once it is given up: SQLite leaves a journal next to
// a database file whose write failed.
enum class PendingContent { Plain, SqliteDatabase };

class PendingFile {
 public:
  // Creates the temporary beside `target`: `prefix` + Unix seconds + "_" + the process
  // id + "_" + a number no earlier call of this process got + "_" + the target's file
  // name (its first 64 bytes, so that the temporary name is never too long where the
  // target's is not). A name in the way is somebody else's and stays; a fresh one is tried. Fails
  // with `invalid_argument` for a target that is not absolute or has no folder or file
  // name, else with the system's error.
  static std::expected<PendingFile, std::error_code> create_beside(const std::filesystem::path& target,
                                                                   std::string_view prefix, PendingContent content,
                                                                   FileOperations& files);

  // The temporary name create_beside would try first; none for a target it refuses.
  static std::expected<std::filesystem::path, std::error_code> temp_path_for(const std::filesystem::path& target,
                                                                             std::string_view prefix);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Gives the temporary up unless it was placed.
  ~PendingFile();

  const std::filesystem::path& temp_path() const { return temp_; }

  // Appends bytes to the temporary.
  std::expected<void, std::error_code> write(std::string_view bytes);

  // Flushes the temporary to the disk, renames it onto the target and flushes the
  // target's folder. A failure up to and including the rename gives the temporary up;
  // after the rename (the folder flush) the new file is in place and stays.
  std::expected<void, std::error_code> place(ExistingTarget existing);

  // Closes and removes the temporary and, for a database, the journal and WAL files
  // SQLite may have left beside it; failures are ignored. Nothing once placed.
  void discard();

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temp, OpenFile file, PendingContent content,
              FileOperations& files)
      : target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)), content_(content), files_(&files) {}

  std::filesystem::path target_;
  std::filesystem::path temp_;
  OpenFile file_;
  PendingContent content_ = PendingContent::Plain;
  FileOperations* files_ = nullptr;
  bool settled_ = false;  // placed, discarded or moved from
};

}  // namespace tv
