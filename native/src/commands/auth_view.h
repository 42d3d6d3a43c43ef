// The lock-state reply that every lock-state command ends with.
#pragma once

#include <expected>

#include "commands/command_error.h"
#include "commands/reply_json.h"

namespace tv {

class Application;

// Reads the security settings on a connection of its own (the lock state is not held
// meanwhile), then fills the view from them and from the lock state. A database failure
// answers "SECURITY_SETTING_FAILED", logged as "get_auth_state"; a broken lock state
// "AUTH_STATE_FAILED".
std::expected<AuthStateView, CommandError> build_auth_state_view(Application& app);

}  // namespace tv
