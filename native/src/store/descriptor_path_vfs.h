// The VFS that database files are opened with: the platform's own, except that a path
// through a descriptor of this process ("/proc/self/fd/N/...", see DataFolderSource) is
// kept as it is given. SQLite's unix VFS makes every path absolute by following the links
// in it, /proc's descriptor links included: it would turn such a path back into the
// folder's name at the moment of the open, and the file and its journals (named by
// appending to that text) could then land in a folder put at that name. Kept as given,
// every open of the file and of its journals goes through the descriptor. Every other
// path is left to the platform's VFS unchanged.
#pragma once

namespace tv {

// The name to hand sqlite3_open_v2 as its VFS. The VFS is registered on the first call,
// once per process and beside (not instead of) the default one; null when it could not
// be registered, so that SQLite's default VFS is used.
const char* descriptor_path_vfs_name();

}  // namespace tv
