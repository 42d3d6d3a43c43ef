// Leftovers of interrupted backups, restores and exports: a restore's private candidate
// (with the journal files SQLite made beside it), a backup's temporary copy and a CSV
// export's temporary file (see own_temporaries.h) stay behind when the process is killed
// or a step fails at the wrong moment. Their names are ours alone, so they can be
// recognised and removed at start-up, before anything opens the database and while no
// other instance can be using the data folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace tv {

// The first part of a restore candidate's name ("restore_candidate_" digits ".sqlite3").
inline constexpr std::string_view kRestoreCandidatePrefix = "restore_candidate_";
inline constexpr std::string_view kRestoreCandidateExtension = ".sqlite3";

// True for the names of leftovers: a restore candidate or one of its "-journal", "-wal"
// and "-shm" files, or a temporary of ours in any form this program has used
// (has_temporary_name_form).
bool is_leftover_file_name(std::string_view name);

// Removes every plain file with a leftover name from `data_folder` and from its safety
// copy folder. Links are never followed (a link itself is left alone, and a link in place
// of the safety copy folder is not entered), nothing else is touched, and every failure
// is ignored: a leftover that cannot be removed is in nobody's way.
void remove_leftover_files(const std::filesystem::path& data_folder);

// The same for the data folder held open by `folder_fd`, by *at calls on that descriptor:
// wherever the folder has been moved meanwhile, only its own entries are looked at and
// removed. At start, with the folder's lock held, every such file is an abandoned one
// (no other process can be writing in the folder), an export's temporary included.
void remove_leftover_files_at(int folder_fd);

}  // namespace tv
