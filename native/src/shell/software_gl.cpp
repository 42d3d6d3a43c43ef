// Deciding whether GL is software (see software_gl.h).
#include "shell/software_gl.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tv {

namespace {

// The two environment variables are looked up first, and the device folder is scanned only when
// neither of them settles the answer. The overload without arguments passes in the process's
// environment and the real folder, so the same decision can be run on made-up ones.
bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(dri_folder, ec);
  // The error_code overload reports a missing or unreadable folder here instead of throwing, and
  // it counts as having no render node.
  if (ec) return false;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

bool gl_is_software(const EnvironmentLookup& lookup, const std::filesystem::path& dri_folder) {
  if (const auto forced = lookup("LIBGL_ALWAYS_SOFTWARE"); forced && !forced->empty() && *forced != "0") {
    return true;
  }
  if (const auto driver = lookup("GALLIUM_DRIVER")) {
    // A driver outside this list, such as radeonsi, does not prove hardware: the folder still
    // decides.
    for (std::string_view software : {"llvmpipe", "softpipe", "swr"}) {
      if (*driver == software) return true;
    }
  }
  return !has_render_node(dri_folder);
}

bool gl_is_software() {
  const EnvironmentLookup lookup = [](const char* name) -> std::optional<std::string> {
    // getenv gives null for an unset variable, from which a std::string must not be built.
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  return gl_is_software(lookup, "/dev/dri");
}

}  // namespace tv
