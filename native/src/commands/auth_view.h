// The lock-state reply that every lock-state command ends with, and the one place where
// a change that grants access (unlocking, choosing an operator) is applied, so that it is
// made only together with a reply that succeeds. A change that takes access away (a
// lock, a cleared operator) is made by its command before, and holds whatever this
// answers.
#pragma once

#include <expected>
#include <functional>

#include "commands/auth_state.h"
#include "commands/command_error.h"
#include "commands/reply_json.h"

namespace tv {

class Application;

// A change of the lock state that grants access (unlocking, choosing the operator). It
// runs under the lock state's mutex, so it must do no database work.
using AuthChange = std::function<void(AuthFields&)>;

// Reads the security settings on a connection of its own (the lock state is not held
// meanwhile); then, in one critical section, applies `change` when one is given and fills
// the view from the settings and the lock state as it now stands. A database failure
// answers "SECURITY_SETTING_FAILED", logged as "get_auth_state", and a broken lock state
// "AUTH_STATE_FAILED"; either way `change` is not applied and the lock state stays as it
// was. An exception thrown by `change` breaks the lock state (see AuthState::with).
std::expected<AuthStateView, CommandError> build_auth_state_view(Application& app, const AuthChange& change = {});

}  // namespace tv
