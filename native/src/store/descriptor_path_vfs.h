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
// folder: never found, and one SQLite makes is a file without a name in memory. Every other path is the platform's, unchanged.
// Whatever the path, a file SQLite makes is made with at most the mode 0600 (see
// base/private_files.h): the live file and its journals are the account's alone.
#pragma once

namespace tv {

// The name to hand sqlite3_open_v2 as its VFS. The VFS is registered on the first call,
// once per process and beside (not instead of) the default one; null when it could not
// be registered, so that SQLite's default VFS is used.
const char* descriptor_path_vfs_name();

}  // namespace tv
