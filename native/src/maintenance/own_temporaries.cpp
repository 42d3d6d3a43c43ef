// Named temporaries of our own and the removal of abandoned ones (see own_temporaries.h).
#include "maintenance/own_temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/clock.h"
#include "base/decimal.h"
#include "base/sha256.h"
#include "base/same_file.h"
#include "maintenance/folder_entries.h"

namespace tv {
namespace {

constexpr std::array<std::string_view, 2> kOwnTemporaryPrefixes{kBackupTempPrefix, kCsvTempPrefix};

// At most this many bytes of the target's name go into the temporary name.
constexpr std::size_t kTempNameTargetBytes = 64;

// Numbers the temporary names of this process, so that no two calls share one.
std::atomic<std::uint64_t> next_temp_number{0};

// The random digits after that number: another account that sees one of our names in a
// shared folder could otherwise put files at the next ones first, and with every name a
// write tries taken, make each backup or export there fail.
constexpr int kTempNameRandomDigits = 10;

// The number of a temporary name: this process's next number, then random digits of a
// fixed count (so that two numbers of the process never give one text). Where the system
// gives no random bytes the digits are zeros: the name is still this call's own.
std::string temp_number_text() {
  std::string text = std::to_string(next_temp_number.fetch_add(1));
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) random = 0;
  for (int digit = 0; digit < kTempNameRandomDigits; ++digit, random /= 10) {
    text += static_cast<char>('0' + random % 10);
  }
  return text;
}

// The longest file name the file systems we write to take, in bytes.
constexpr std::size_t kFileNameLimit = 255;

// At most this many bytes of a long name's extension are kept at its end.
constexpr std::size_t kTempNameExtensionBytes = 16;

// The first `bytes` bytes of `name`, cut back to a whole UTF-8 character.
std::string_view utf8_head(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// The extension a long name keeps at the end when it is cut: its last dot and what
// follows, where that is short; else nothing.
std::string_view kept_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kTempNameExtensionBytes) {
    return name.substr(dot);
  }
  return {};
}

// A long name cut to fit: its head, `between`, and its extension, so that a whole copy
// opens as its kind.
std::string cut_name(std::string_view name, std::string_view between) {
  const std::string_view extension = kept_extension(name);
  std::string cut(utf8_head(name, kTempNameTargetBytes - extension.size()));
  cut += between;
  cut += extension;
  return cut;
}

// The part of a target's name that goes into a temporary's name: all of a short one;
// of a long one its head and its extension.
std::string name_head(std::string_view name) {
  if (name.size() <= kTempNameTargetBytes) return std::string(name);
  return cut_name(name, "");
}

// How many bytes of the digest of a long target's name its whole copy's name keeps (as
// twice as many hex digits): enough that no two names tell alike.
constexpr std::size_t kWholeNameDigestBytes = 16;

// The part of a long target's name that its whole copy's name holds: the head and the
// extension, as in a temporary's name, with a digest of the whole name between them, so
// that two names that share their head and extension still tell two targets.
std::string cut_whole_name(std::string_view name) {
  return cut_name(name, "_" + sha256_hex(name, kWholeNameDigestBytes));
}

// The start time of process `pid` (field 22 of /proc/PID/stat, read after the last ')'
// since the command name before it may hold anything); none when it cannot be read.
std::optional<std::uint64_t> process_start_time(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  std::stringstream text;
  text << stat.rdbuf();
  const std::string line = text.str();
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 (the state) comes first after the name; the start time is field 22.
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  return parse_decimal_uint64(field, DecimalSign::None);
}

std::uint64_t own_start_time() {
  static const std::uint64_t start = process_start_time(::getpid()).value_or(0);
  return start;
}

// Takes one run of ASCII digits and the "_" after it off the front of `text`.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  const DecimalDigits digits = read_decimal_digits(text);
  const std::size_t count = digits.length;
  if (count == 0 || count > 19 || count >= text.size() || text[count] != '_') return std::nullopt;
  text.remove_prefix(count + 1);
  return digits.value;
}

struct TemporaryOwner {
  pid_t pid = 0;
  std::uint64_t start = 0;
};

// Takes the prefix of our temporaries off the front of `name`; false when it has none.
template <std::size_t N>
bool take_prefix(std::string_view& name, const std::array<std::string_view, N>& prefixes) {
  for (std::string_view prefix : prefixes) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 1> kWholeCopyPrefixes{kWholeCopyPrefix};

// The process a name of own_temporary_name with one of `prefixes` tells (a side file's
// name included), and in `rest` what follows its numbers; none for any other name.
template <std::size_t N>
std::optional<TemporaryOwner> owner_of(std::string_view name, const std::array<std::string_view, N>& prefixes,
                                       std::string_view* rest = nullptr) {
  if (!take_prefix(name, prefixes)) return std::nullopt;
  const auto seconds = take_number(name);
  const auto pid = take_number(name);
  const auto start = take_number(name);
  const auto number = take_number(name);
  if (!seconds || !pid || !start || !number || name.empty() || *pid == 0 || *pid > 0x7fffffff) return std::nullopt;
  if (rest != nullptr) *rest = name;
  return TemporaryOwner{static_cast<pid_t>(*pid), *start};
}

// Whether the process that made a temporary may still be running. Where /proc answers,
// the start time tells a process from a later one with the same id; without /proc, any
// process with that id counts, so a file is kept rather than taken from its writer.
bool may_be_running(const TemporaryOwner& owner) {
  if (const auto start = process_start_time(owner.pid)) return owner.start == 0 || *start == owner.start;
  if (process_start_time(::getpid())) return false;  // /proc answers: that process is gone
  return ::kill(owner.pid, 0) == 0 || errno == EPERM;
}

// Removes `name` from the folder `dir` when it is a plain file that nobody holds.
void remove_if_abandoned(int dir, const char* name) {
  struct stat before {};
  if (::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) return;
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat opened {};
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool same = ::fstat(fd, &opened) == 0 && same_inode(opened, before);
    if (held || !same) {
      ::close(fd);
      return;
    }
  } else if (errno != EACCES) {
    return;  // a file that cannot be read (its mode taken from a target) is judged by its name
  }
  struct stat now {};
  if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) && same_inode(now, before)) {
    (void)::unlinkat(dir, name, 0);
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace

std::string own_temporary_name(std::string_view prefix, std::string_view target_name) {
  std::string name(prefix);
  name += get_unix_seconds_text();
  name += '_';
  name += std::to_string(::getpid());
  name += '_';
  name += std::to_string(own_start_time());
  name += '_';
  name += temp_number_text();
  name += '_';
  // A whole copy is for the user to find and tell by its target, and for a later write
  // of that target alone to remove: it keeps the target's whole name where the file
  // system's limit allows (as earlier builds named it), else its head and a digest.
  if (prefix != kWholeCopyPrefix) {
    name += name_head(target_name);
  } else if (name.size() + target_name.size() <= kFileNameLimit) {
    name += target_name;
  } else {
    name += cut_whole_name(target_name);
  }
  return name;
}

void hold_own_temporary(const OpenFile& file) { (void)::flock(file.descriptor(), LOCK_EX | LOCK_NB); }

bool has_temporary_name_form(std::string_view name) {
  return take_prefix(name, kOwnTemporaryPrefixes) && take_number(name) && !name.empty();
}

void remove_abandoned_temporaries(const FileAt& folder) {
  const int dir = open_folder_at(folder.folder, folder.name.c_str());
  if (dir < 0) return;
  for_each_entry_name(dir, [&](const char* name) {
    const auto owner = owner_of(name, kOwnTemporaryPrefixes);
    if (owner && !may_be_running(*owner)) remove_if_abandoned(dir, name);
  });
  ::close(dir);
}

void remove_abandoned_whole_copies(const FileAt& folder, std::string_view target_name) {
  // The two forms own_temporary_name gives; a name cut to the head alone (as earlier
  // builds cut long ones) may be of any target with that head, and stays.
  const std::string cut = cut_whole_name(target_name);
  const int dir = open_folder_at(folder.folder, folder.name.c_str());
  if (dir < 0) return;
  for_each_entry_name(dir, [&](const char* name) {
    std::string_view rest;
    const auto owner = owner_of(name, kWholeCopyPrefixes, &rest);
    if (!owner || (rest != target_name && rest != cut)) return;
    // One of this process's own is left behind by a write that failed and is held by
    // nobody now (the hold tells one still being copied); another process's only once
    // that process is gone.
    const bool own = owner->pid == ::getpid() && owner->start == own_start_time();
    if (own || !may_be_running(*owner)) remove_if_abandoned(dir, name);
  });
  ::close(dir);
}

}  // namespace tv
