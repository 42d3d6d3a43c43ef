// Tests of the software-GL decision: Mesa's variables force it, a render node in the
// folder is hardware, and a folder without one (or no folder) is software.
#include "shell/software_gl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "store/test_folder.h"

namespace tv {
namespace {

// The decision is run against a lookup backed by a map and against temporary folders, so the
// result does not depend on the variables or the GPU of the machine running the test. Each case
// pairs a set of variables with a folder and the expected answer.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  // The map is captured by value because the returned function outlives the parameter.
  return [values](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SoftwareGl, DecidesFromTheVariablesAndTheRenderNodes) {
  // Both folders hold card0, so the two differ only in renderD128 and a card entry alone is shown
  // not to count as a render node.
  test::TempFolder with_node;
  std::ofstream(with_node.path() / "card0").put('x');
  std::ofstream(with_node.path() / "renderD128").put('x');
  test::TempFolder without_node;
  std::ofstream(without_node.path() / "card0").put('x');
  // This path is never created, so opening it for iteration fails.
  const auto missing = without_node.path() / "no-such-folder";

  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    std::filesystem::path folder;
    bool software;
  };
  // The rows that set a variable use the folder with a render node: only the variable can then
  // make the answer true, and a value that does not count, such as "0", leaves it false.
  const Case cases[] = {
      {"a render node, nothing forced", {}, with_node.path(), false},
      {"no render node", {}, without_node.path(), true},
      {"no device folder at all", {}, missing, true},
      {"LIBGL_ALWAYS_SOFTWARE=1", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, with_node.path(), true},
      {"LIBGL_ALWAYS_SOFTWARE=true", {{"LIBGL_ALWAYS_SOFTWARE", "true"}}, with_node.path(), true},
      {"LIBGL_ALWAYS_SOFTWARE=0", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, with_node.path(), false},
      {"LIBGL_ALWAYS_SOFTWARE empty", {{"LIBGL_ALWAYS_SOFTWARE", ""}}, with_node.path(), false},
      {"GALLIUM_DRIVER=llvmpipe", {{"GALLIUM_DRIVER", "llvmpipe"}}, with_node.path(), true},
      {"GALLIUM_DRIVER=softpipe", {{"GALLIUM_DRIVER", "softpipe"}}, with_node.path(), true},
      {"GALLIUM_DRIVER=radeonsi", {{"GALLIUM_DRIVER", "radeonsi"}}, with_node.path(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl_is_software(environment(c.variables), c.folder), c.software) << c.what;
  }
}

}  // namespace
}  // namespace tv
