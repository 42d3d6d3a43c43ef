// What the save and open dialogs start with, as the desktop's own programs do: a title of
// their own, the user's documents folder (or the folder last used while the program
// runs), and filters that match their extension in any ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace tv {

inline constexpr const char* kSaveDialogTitle = "名前を付けて保存";
inline constexpr const char* kOpenDialogTitle = "開く";

// The file-name pattern of one filter extension, in every ASCII case of its letters:
// "tvb" gives "*.[tT][vV][bB]", so that "a.TVB" and "b.Tvb" are listed too. Other
// characters stand for themselves.
std::string any_case_pattern(std::string_view extension);

// The folder a dialog starts in: the first of `remembered` (the folder of the file last
// chosen), `documents` (the user's documents folder) and `home` that is an existing
// folder; empty when none is (the dialog then keeps its own choice). Null or empty
// arguments are skipped.
std::string dialog_start_folder(const std::string& remembered, const char* documents, const char* home);

}  // namespace tv
