// The named temporary files our writes leave beside a file the user chose while they are
// being written (a backup's copy with the journal SQLite keeps beside it, a CSV export
// where the file system has no unnamed files), and their removal once abandoned.
//
// A crash leaves such a file behind, hidden by its leading dot and holding a whole copy
// of the data. Its name carries the id and the start time of the process that made it,
// and that process holds an flock on it while it writes, so a later write into the same
// folder can tell a leftover of a process that is gone from one that is still being
// written (by this process, by another instance, or by a program that got the same id
// later) and removes only the former.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "maintenance/file_operations.h"

namespace tv {

// The first part of the name of a backup's temporary copy.
inline constexpr std::string_view kBackupTempPrefix = ".backup_tmp_";
// The first part of the name of a CSV export's temporary file.
inline constexpr std::string_view kCsvTempPrefix = ".csv_tmp_";

// The first part of the name under which the whole new content of a file that is copied
// into its target in place (a file that keeps another user's owner, or its other names)
// stands beside that target while the copy runs (or, where that folder takes no new
// name, in the system's folder for temporary files): should the copy be cut short (a kill,
// a failure), the target may be partly overwritten, and this file, visible and named
// after the target ("新しい内容": the new content), is the whole new file for the user to
// take. It is no temporary: no write removes it while its target may be damaged; only
// its own write, once the target holds the whole content or where it fails before the
// target changed, and a later write of the same target once that succeeded (see
// remove_abandoned_whole_copies).
inline constexpr std::string_view kWholeCopyPrefix = "トルバネル_新しい内容_";

// A temporary name for `target_name` that no other call of any running process gets:
// `prefix` + Unix seconds + "_" + the process id + "_" + the process's start time (clock
// ticks after boot, as /proc gives it; 0 where it cannot be read) + "_" + a number no
// earlier call of this process got, ten random digits at its end so that nobody can
// foretell the name + "_" + the first 64 bytes of `target_name` (cut back
// to a whole UTF-8 character; a longer name keeps its extension at the end), so the name
// is never too long where the target's is not. A whole copy (kWholeCopyPrefix) keeps the
// target's whole name where the name stays within 255 bytes; a longer one keeps that head
// with "_" and 32 hex digits of the SHA-256 of the whole name before its extension, so
// that the name tells its one target however long, and still fits.
std::string own_temporary_name(std::string_view prefix, std::string_view target_name);

// Marks `file`, just made under a name of own_temporary_name, as being written by this
// process for as long as it stays open (an flock). Failures are ignored: the name alone
// still tells the process.
void hold_own_temporary(const OpenFile& file);

// True for a name of the form of either prefix followed by digits, "_" and at least one
// more character: the names of own_temporary_name, their side files ("-journal"), and
// the shorter form earlier versions gave backup copies (prefix, seconds, "_", name).
bool has_temporary_name_form(std::string_view name);

// Removes from `folder` the files whose names are temporaries of ours (either prefix,
// side files such as "-journal" included) that no running process owns: the process
// the name tells is gone (or is another one with the same id) and nobody holds the file.
// Only plain files directly in `folder` with exactly the form of own_temporary_name are
// touched; links are neither followed nor removed. Every failure is ignored.
void remove_abandoned_temporaries(const FileAt& folder);

// Removes from `folder` the whole copies (kWholeCopyPrefix) that earlier writes of the
// file `target_name` left beside it and that nobody holds: called once a write has put
// the whole new content into that target, when they are older content the target no
// longer needs. A copy is this target's when its name holds the target's whole name or
// its digest (see own_temporary_name); a copy whose writer still runs and holds it is
// left, and so is every copy of another target, and every copy whose name holds only a
// head that other names may share (as earlier builds cut long names). Every failure is
// ignored.
void remove_abandoned_whole_copies(const FileAt& folder, std::string_view target_name);

}  // namespace tv
