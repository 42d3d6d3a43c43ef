// The descriptor-path VFS: a copy of the platform VFS whose xFullPathname keeps paths
// through a descriptor of this process as they are.
#include "store/descriptor_path_vfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/data_folder_source.h"

namespace tv {

namespace {

struct DescriptorPathVfs {
  sqlite3_vfs vfs{};
  int (*platform_full_pathname)(sqlite3_vfs*, const char*, int, char*) = nullptr;
  bool registered = false;
};

DescriptorPathVfs& descriptor_path_vfs();

// A path through a descriptor is copied as it is; any other goes to the platform's own.
int full_pathname(sqlite3_vfs* vfs, const char* path, int size, char* out) {
  if (std::string_view(path).starts_with(kDescriptorPathPrefix)) {
    const std::size_t length = std::strlen(path);
    if (length + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, path, length + 1);
    return SQLITE_OK;
  }
  return descriptor_path_vfs().platform_full_pathname(vfs, path, size, out);
}

// Registered once, on the first call. Its methods are the platform VFS's own and get its
// data: they read nothing else of the object they are called on but its name, size
// limits and that data, all copied.
DescriptorPathVfs& descriptor_path_vfs() {
  static DescriptorPathVfs wrapped = [] {
    DescriptorPathVfs made;
    sqlite3_vfs* platform = sqlite3_vfs_find(nullptr);
    if (platform == nullptr) return made;
    made.vfs = *platform;
    made.vfs.pNext = nullptr;
    made.vfs.zName = "torvanelis-descriptor-paths";
    made.platform_full_pathname = platform->xFullPathname;
    made.vfs.xFullPathname = full_pathname;
    return made;
  }();
  static const bool registered = [] {
    wrapped.registered = wrapped.platform_full_pathname != nullptr && sqlite3_vfs_register(&wrapped.vfs, 0) == SQLITE_OK;
    return wrapped.registered;
  }();
  (void)registered;
  return wrapped;
}

}  // namespace

const char* descriptor_path_vfs_name() {
  const DescriptorPathVfs& vfs = descriptor_path_vfs();
  return vfs.registered ? vfs.vfs.zName : nullptr;
}

}  // namespace tv
