// Appends failure lines to developer.log (see developer_log.h).
#include "commands/developer_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/clock.h"
#include "base/private_files.h"

namespace tv {

std::string developer_log_line(std::string_view seconds, std::string_view code, std::string_view operation) {
  std::string line;
  line.reserve(48 + seconds.size() + code.size() + operation.size());
  line.append("occurred_at=").append(seconds);
  line.append("\terror_code=").append(code);
  line.append("\toperation=").append(operation);
  line.push_back('\n');
  return line;
}

void write_developer_log(const DataFolderSource& data, std::string_view code, std::string_view operation) {
  // The check that the folder still stands where it was found: a moved folder gets no line.
  auto folder = data.data_folder();
  if (!folder) return;
  // Only a folder that is not pinned may be made here; a pinned one exists, and one gone
  // meanwhile is not made again.
  if (!data.pinned() && !create_private_folders(AT_FDCWD, *folder)) return;
  const std::string line = developer_log_line(get_unix_seconds_text(), code, operation);
  const int held = data.held_descriptor();
  const std::string name(kDeveloperLogFileName);
  const auto file = *folder / name;
  int fd;
  do {
    // Through the descriptor of the locked folder where there is one, so the line lands
    // in that folder wherever it is and never in a folder put at its path.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // The account's alone, as everything in the data folder.
    fd = held >= 0 ? ::openat(held, name.c_str(), kFlags, kPrivateFileMode)
                   : ::open(file.c_str(), kFlags, kPrivateFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  // One write keeps the line whole; a short write is not retried, since a retry could
  // interleave with another writer's line.
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace tv
