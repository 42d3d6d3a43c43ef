// Descriptors held by their owner: a file or folder held open, closed when its holder
// goes; and the one opener of a folder by descriptor (for the folders held for the
// files written into them, for the walk of a chosen path, and for the folders made on
// the way to the data folder).
#pragma once

namespace tv {

// A file held open (for writing, or to hold on to it), owned by whoever holds this;
// closed when it goes away.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  OpenFile(OpenFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }

  int descriptor() const { return descriptor_; }
  void close();

 private:
  int descriptor_ = -1;
};

// Opens `name` in the folder `folder_fd` (AT_FDCWD: a path) as a folder, with `extra`
// open flags (O_NOFOLLOW: never through a link; O_PATH: held only to be walked through
// and checked, never read), retried on EINTR; -1 on failure.
int open_folder_at(int folder_fd, const char* name, int extra = 0);

}  // namespace tv
