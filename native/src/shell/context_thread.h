// Builds the application context on a thread of its own with an 8 MiB stack, as the
// start-up does, and hands the finished record back to the caller.
#pragma once

#include <cstddef>

#include "config/application_context.h"

namespace tv {

inline constexpr std::size_t kContextThreadStackBytes = 8388608;  // 8 MiB

// Runs generate_application_context(embedded_assets()) on a new thread with an 8 MiB
// stack and waits for it. Never returns on failure: when the thread cannot be created
// the process aborts after "unable to create thread with 8MiB stack" and the system's
// error on standard error; when building fails, it exits with status 101 after a line
// saying so.
ApplicationContext build_context_on_start_thread();

}  // namespace tv
