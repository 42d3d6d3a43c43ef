// Whether the machine's GL is software, decided once at start from cheap facts: the
// environment variables with which Mesa is told to rasterise in software, and whether
// any GPU render node (/dev/dri/renderD*) exists, which WebKit's GL compositor needs
// for hardware GL. The window paints without the compositor only where GL is software:
// composited on a software rasteriser, the first screen waits for shader programs to be
// compiled on the CPU and every frame is rasterised there; with a GPU the compositor is
// WebKit's default and the cheaper way to scroll.
#ifndef TV_SHELL_SOFTWARE_GL_H
#define TV_SHELL_SOFTWARE_GL_H

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tv {

// The value of an environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// True when GL is software: LIBGL_ALWAYS_SOFTWARE is set to anything but "" or "0"
// (Mesa's own reading), GALLIUM_DRIVER names a software rasteriser (llvmpipe, softpipe,
// swr), or `dri_folder` holds no entry named renderD followed by anything (it is
// missing, unreadable or has no render node).
bool gl_is_software(const EnvironmentLookup& lookup, const std::filesystem::path& dri_folder);

// The same for this process: its environment and /dev/dri.
bool gl_is_software();

}  // namespace tv

#endif  // TV_SHELL_SOFTWARE_GL_H
