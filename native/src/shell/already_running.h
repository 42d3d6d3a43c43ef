// What a second window on a data folder in use shows before it ends: a native message box.
#pragma once

namespace tv {

inline constexpr const char* kAlreadyRunningText = "トルバネルはすでに起動しています。";
inline constexpr const char* kAlreadyRunningTitle = "トルバネル";

// Main thread, after gtk_init: shows the message box and returns once the user has closed
// it. Touches no data.
void show_already_running_message();

}  // namespace tv
