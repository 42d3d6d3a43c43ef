// The dialogs' starting title, folder and filter patterns (see dialog_defaults.h).
#include "shell/dialog_defaults.h"

#include <glib.h>

namespace tv {

std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    // A digit or a byte of a multi-byte character has no other ASCII case, so it stands bare:
    // "mp3" gives "*.[mM][pP]3".
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

std::string dialog_start_folder(const std::string& remembered, const char* documents, const char* home) {
  for (const char* folder : {remembered.c_str(), documents, home}) {
    // A remembered folder that was deleted since its last use fails this test, so the search moves
    // on to the documents folder.
    if (folder != nullptr && *folder != '\0' && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
  }
  return {};
}

}  // namespace tv
