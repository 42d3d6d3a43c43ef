// Leftovers of interrupted backups and restores: a restore's private candidate (with the
// journal files SQLite made beside it) and a backup's temporary copy stay behind when the
// process is killed or a step fails at the wrong moment. Their names are ours alone, so
// they can be recognised and removed at start-up, before anything opens the database and
// while no other instance can be using the data folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace tv {

// The first part of every temporary backup copy's name (the rest is digits, "_", ...).
inline constexpr std::string_view kBackupTempPrefix = ".backup_tmp_";
// The first part of a restore candidate's name ("restore_candidate_" digits ".sqlite3").
inline constexpr std::string_view kRestoreCandidatePrefix = "restore_candidate_";
inline constexpr std::string_view kRestoreCandidateExtension = ".sqlite3";

// Removes every plain file with a leftover name from `data_folder` and from its safety
// copy folder. Links are never followed (a link itself is left alone, and a link in place
// of the safety copy folder is not entered), nothing else is touched, and every failure
// is ignored: a leftover that cannot be removed is in nobody's way.
void remove_leftover_files(const std::filesystem::path& data_folder);

}  // namespace tv
