// The VFS that database files are opened with: the platform's own, except that a path
// through a descriptor of this process ("/proc/self/fd/N/...", see DataFolderSource) is
// opened relative to that descriptor, whether or not /proc is mounted.
//
// SQLite's unix VFS makes every path absolute by following the links in it, /proc's
// descriptor links included: it would turn such a path back into the folder's name at
// the moment of the open, and the file and its journals (named by appending to that
// text) could then land in a folder put at that name. So such a path is kept as given,
// and every system call SQLite makes with it (open, stat, access, unlink and the rest)
// is made relative to the descriptor: "/proc/self/fd/N/name" is `name` in the folder
// open at N (openat, fstatat, unlinkat, ...), and "/proc/self/fd/N" alone is what N holds
// open (a folder, for the sync of its entries; or a file this process opened and
// checked, reopened as a copy of that descriptor). Without /proc, as with it, the file,
// its journals and its folder's sync therefore all go through the descriptor, never by
// a name that could have been swapped. Every open in such a folder is made without
// blocking and kept only for a regular file (or the folder itself, to sync it), so a pipe
// put at a name there never holds a thread. A file held open is given to SQLite as
// "/proc/self/fd/N": its side files ("/proc/self/fd/N-journal" and the like) are in no
// folder: never found, and one SQLite makes is a file without a name in memory.
//
// Two parts do this. The system calls that take a path are SQLite's unix VFS's own, shared
// by every unix VFS in the process, the default included: they are replaced for the
// whole process, on the first call below, and serve every other path as the platform's
// did, but for one thing: whatever the path, a file SQLite makes through them is made
// with at most the mode 0600 (see base/private_files.h), so the live file and its
// journals are the account's alone. The VFS named here is registered beside the default
// (which stays the default); it differs from it only in keeping a path through a
// descriptor as it is, so a connection must be opened with it to reach a held file
// through its descriptor.
#pragma once

#include <string_view>

namespace tv {

// The name to hand sqlite3_open_v2 as its VFS. The path calls are replaced and the VFS
// registered on the first call, once per process. Null where that could not be done (a
// platform VFS that does not let its calls be replaced, or a failed registration): the
// default VFS then serves every other path, and a path through a descriptor must not be
// opened at all, since the default would open it by the name its link leads to (see
// is_descriptor_path; store/sqlite.h refuses it).
const char* descriptor_path_vfs_name();

// Whether `path` is one that this VFS keeps as it is and opens through a descriptor of
// this process: one that begins with "/proc/self/fd/".
bool is_descriptor_path(std::string_view path);

}  // namespace tv
