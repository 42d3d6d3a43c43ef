// A FileOperations for tests: it passes every step on to the real file system, numbers
// the steps from 1, and can make one chosen step fail without doing it, or call a hook
// just before each step (to copy the disk as a crash at that moment would leave it).
// Header-only; for tests alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/file_operations.h"

namespace tv::test {

// Every override but sticky_protections wraps its call to the real object in a lambda and hands
// it, with its own name, to step(), the one place that counts, records, calls the hook and decides
// on a failure. The settings fail_at, fail_every and before_each take effect from the next step
// on, and steps(), fired() and names() tell afterwards what happened. The count and the names are
// never reset, so numbering from 1 again takes a new object. The state has no lock: one thread at
// a time may use it.
class FailingFileOperations final : public FileOperations {
 public:
  // Only a reference is kept, so `real` must outlive this object.
  explicit FailingFileOperations(FileOperations& real = system_file_operations()) : real_(real) {}

  // Step number `step` (from 1) fails with `error` and is not done.
  void fail_at(int step, std::errc error = std::errc::io_error) {
    // The number counts from construction, not from this call: after 5 steps, 6 fails the next one
    // and 5 or less never fails. A second call replaces the first choice.
    fail_at_ = step;
    error_ = std::make_error_code(error);
  }
  // Every step named `name` fails with `error` and is not done, as on a file system
  // that lacks what the step needs.
  void fail_every(std::string name, std::errc error) { always_failing_.emplace_back(std::move(name), error); }
  // Called with the step's number and name before the step runs (or fails).
  void before_each(std::function<void(int, const std::string&)> hook) { hook_ = std::move(hook); }

  // Failed steps count too, since the number goes up before the outcome is decided.
  int steps() const { return count_; }
  // Tells only of the step chosen by fail_at; a failure from fail_every leaves it false.
  bool fired() const { return fired_; }
  // The names of the steps so far, in order ("copy_file", "rename_replacing", ...).
  const std::vector<std::string>& names() const { return names_; }

  std::expected<void, std::error_code> create_folders(const FileAt& folder) override {
    // One step however many parents are missing, so a chosen failure never falls between two of
    // them.
    return step("create_folders", [&] { return real_.create_folders(folder); });
  }
  std::expected<void, std::error_code> copy_file(const FileAt& from,
                                                 const FileAt& to) override {
    // A failure made here leaves nothing new at `to`, while a real one in mid-copy can leave a
    // part-written file.
    return step("copy_file", [&] { return real_.copy_file(from, to); });
  }
  std::expected<OpenFile, std::error_code> create_new_file(const FileAt& path) override {
    return step("create_new_file", [&] { return real_.create_new_file(path); });
  }
  std::expected<void, std::error_code> write_file(OpenFile& file, std::string_view bytes) override {
    return step("write_file", [&] { return real_.write_file(file, bytes); });
  }
  std::expected<void, std::error_code> rename_replacing(const FileAt& from,
                                                        const FileAt& to) override {
    return step("rename_replacing", [&] { return real_.rename_replacing(from, to); });
  }
  std::expected<void, std::error_code> rename_no_replace(const FileAt& from,
                                                         const FileAt& to) override {
    // The inherited rename_keeping is not a step itself, but those it calls are. With this one
    // failing with `invalid_argument` and the link succeeding, it counts three: rename_no_replace,
    // hard_link, remove_file.
    return step("rename_no_replace", [&] { return real_.rename_no_replace(from, to); });
  }
  std::expected<void, std::error_code> hard_link(const FileAt& from,
                                                 const FileAt& to) override {
    return step("hard_link", [&] { return real_.hard_link(from, to); });
  }
  std::expected<void, std::error_code> remove_file(const FileAt& path) override {
    // rename_keeping ignores a failure of this step after its hard link, so it can report success
    // while fired() is true and both names exist.
    return step("remove_file", [&] { return real_.remove_file(path); });
  }
  std::expected<FileMetadata, std::error_code> metadata(const FileAt& path) override {
    return step("metadata", [&] { return real_.metadata(path); });
  }
  std::expected<FileMetadata, std::error_code> link_metadata(const FileAt& path) override {
    return step("link_metadata", [&] { return real_.link_metadata(path); });
  }
  std::expected<void, std::error_code> flush_file(const FileAt& path) override {
    return step("flush_file", [&] { return real_.flush_file(path); });
  }
  std::expected<void, std::error_code> flush_folder(const FileAt& folder) override {
    return step("flush_folder", [&] { return real_.flush_folder(folder); });
  }
  std::expected<OpenFile, std::error_code> create_unnamed_file(const FileAt& folder) override {
    return step("create_unnamed_file", [&] { return real_.create_unnamed_file(folder); });
  }
  std::expected<void, std::error_code> name_unnamed_file(OpenFile& file, const FileAt& path) override {
    return step("name_unnamed_file", [&] { return real_.name_unnamed_file(file, path); });
  }
  std::expected<OpenFile, std::error_code> open_for_rewrite(const FileAt& path) override {
    return step("open_for_rewrite", [&] { return real_.open_for_rewrite(path); });
  }
  std::expected<void, std::error_code> empty_file(OpenFile& file) override {
    return step("empty_file", [&] { return real_.empty_file(file); });
  }
  std::expected<void, std::error_code> flush_open_file(OpenFile& file) override {
    return step("flush_open_file", [&] { return real_.flush_open_file(file); });
  }
  std::expected<OpenFile, std::error_code> create_private_file() override {
    return step("create_private_file", [&] { return real_.create_private_file(); });
  }
  std::expected<void, std::error_code> reserve_space(OpenFile& file, std::uintmax_t size) override {
    return step("reserve_space", [&] { return real_.reserve_space(file, size); });
  }
  std::expected<void, std::error_code> overwrite_with(OpenFile& target, const OpenFile& source) override {
    // A failure made here leaves `target` untouched; a real one can leave it part old, part new.
    return step("overwrite_with", [&] { return real_.overwrite_with(target, source); });
  }
  std::expected<void, std::error_code> take_mode_and_owner(OpenFile& file, const FileMetadata& model) override {
    return step("take_mode_and_owner", [&] { return real_.take_mode_and_owner(file, model); });
  }
  std::expected<OpenFile, std::error_code> open_to_read(const FileAt& path) override {
    return step("open_to_read", [&] { return real_.open_to_read(path); });
  }
  // The machine's protections, or the ones a test set.
  StickyProtections sticky_protections() override {
    // Not a step: it has no error to return, so it is neither counted nor shown to the hook.
    return protections_ ? *protections_ : real_.sticky_protections();
  }
  void set_sticky_protections(StickyProtections protections) { protections_ = protections; }
  std::expected<OpenFile, std::error_code> open_to_hold(const FileAt& path) override {
    return step("open_to_hold", [&] { return real_.open_to_hold(path); });
  }
  std::expected<void, std::error_code> rename_held_replacing(const OpenFile& held, const FileAt& from,
                                                             const FileAt& to) override {
    // The hook runs before the real comparison of inodes, so another file put at `from` by the
    // hook is noticed and gives `operation_canceled`.
    return step("rename_held_replacing", [&] { return real_.rename_held_replacing(held, from, to); });
  }

 private:
  template <class Run>
  auto step(const char* name, Run run) -> decltype(run()) {
    ++count_;
    names_.emplace_back(name);
    // The hook must not run steps on this object: each would call the hook again, and a growing
    // names_ could invalidate the string it was given.
    if (hook_) hook_(count_, names_.back());
    // Checked before always_failing_, so where both match, the error of fail_at wins.
    if (count_ == fail_at_) {
      fired_ = true;
      return std::unexpected(error_);
    }
    for (const auto& [failing, error] : always_failing_) {
      // The first entry added for a name decides, and a name that matches no step is silently
      // without effect.
      if (failing == name) return std::unexpected(std::make_error_code(error));
    }
    return run();
  }

  FileOperations& real_;
  // 0 means no chosen step, as the count is at least 1 when compared.
  int fail_at_ = 0;
  std::error_code error_;
  std::function<void(int, const std::string&)> hook_;
  int count_ = 0;
  bool fired_ = false;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, std::errc>> always_failing_;
  std::optional<StickyProtections> protections_;
};

}  // namespace tv::test
