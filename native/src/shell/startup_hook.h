// The start-up hook: run once, on the main thread, right after the window is created.
#pragma once

#include "commands/application.h"

namespace tv {

// Creates or migrates the database in the data folder. A failure does not stop the
// start: its detail is dropped, one developer-log line "DB_INIT_FAILED" / "startup" is
// appended (when the log can be written at all) and the window opens as usual; every
// later command runs the initialisation again and reports its own failure.
void setup_application(const Application& app);

}  // namespace tv
