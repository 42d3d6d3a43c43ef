// Commands of the lock state, the password and the current operator. Each state change is
// its own short critical section; no database work runs while the lock state is held,
// except the mapping (and its log line) of a failed unlock attempt below the lock-out. A
// command whose success grants access (an unlock, a chosen operator) hands that change to
// answer_view, so it is made in the critical section that fills the reply, and not at all
// when the reply fails. One that takes access away (a lock, a cleared operator) makes its
// change first, on its own: it stands whatever the reply after it answers.
#include "base/clock.h"
#include "maintenance/password_setup.h"
#include "maintenance/security_settings.h"
#include "store/database.h"
#include "store/staff.h"
#include "commands/auth_view.h"
#include "commands/command_binding.h"
#include "commands/commands.h"

namespace tv::commands {
namespace {

// "AUTH_WAIT": the lock-out's opening, then the seconds to wait.
CommandError auth_wait(std::string_view opening, std::uint64_t seconds) {
  std::string message(opening);
  message.append(std::to_string(seconds)).append(messages::kTryAgainAfter);
  return {"AUTH_WAIT", std::move(message)};
}

CommandOutcome get_auth_state(CommandCall& call, NoGate) { return answer_view(call.app()); }

CommandOutcome get_current_operator(CommandCall& call, Unlocked) { return answer_view(call.app()); }

// Works whatever the lock state; succeeds only while no password is stored. A stored
// password stays stored when only the view fails; the application then stays locked.
CommandOutcome setup_password(CommandCall& call, NoGate, const PasswordSetupInput& input) {
  if (auto stored = configure_password(call.app(), input); !stored) {
    return fail(map_security_error(call.app(), stored.error(), call.name()));
  }
  return answer_view(call.app(), unlock);
}

// The lock-out rules are those of auth_state.h: while a lock-out runs nothing is verified
// and nothing counts.
CommandOutcome unlock_app(CommandCall& call, NoGate, const std::string& password) {
  Application& app = call.app();

  std::optional<std::uint64_t> wait;
  const bool read = app.auth().with([&](AuthFields& f) { wait = begin_unlock_attempt(f, get_unix_seconds()); });
  if (!read) return fail(auth_state_failed());
  if (wait) return fail(auth_wait(messages::kLockOutRunning, *wait));

  const std::expected<void, SecurityError> verified =
      with_database(app, [&](Connection& db) { return verify_password(db, password); });

  if (verified) return answer_view(app, unlock);

  CommandError answer;
  const bool counted = app.auth().with([&](AuthFields& f) {
    // The failure that starts the lock-out drops its verification error: neither
    // answered nor logged.
    answer = count_failed_unlock(f, get_unix_seconds())
                 ? auth_wait(messages::kLockOutStarted, kLockOutSeconds)
                 : map_security_error(app, verified.error(), call.name());
  });
  if (!counted) return fail(auth_state_failed());
  return fail(answer);
}

// Locks without touching the lock-out counters; opens nothing.
CommandOutcome lock_app(CommandCall& call, NoGate) {
  const bool done = call.auth().with([](AuthFields& f) {
    f.unlocked = false;
    f.current_operator.reset();
  });
  if (!done) return fail(auth_state_failed());
  return reply(nullptr);
}

CommandOutcome set_current_operator(CommandCall& call, Unlocked, std::int64_t staff_id) {
  auto resolved = db_resolve_operator(call.app(), staff_id);
  if (!resolved) return fail(map_staff_error(call.app(), resolved.error(), call.name()));
  return answer_view(call.app(), [&](AuthFields& f) { f.current_operator = *resolved; });
}

// The clear, then the view: a view that cannot be read fails the command, but the operator
// is gone all the same, so no later change is recorded under the member who was cleared
// (the page forgets the operator on any answer).
CommandOutcome clear_current_operator(CommandCall& call, Unlocked) {
  const bool cleared = call.auth().with([](AuthFields& f) { f.current_operator.reset(); });
  if (!cleared) return fail(auth_state_failed());
  return answer_view(call.app());
}

// A wrong current password answers "PASSWORD_INVALID" and does not count toward the lock-out.
CommandOutcome change_password(CommandCall& call, const CurrentOperator& actor, const PasswordChangeInput& input) {
  if (auto changed = replace_password(call.app(), input, actor, kAppVersion); !changed) {
    return fail(map_security_error(call.app(), changed.error(), call.name()));
  }
  return answer_view(call.app());
}

CommandOutcome set_auto_lock_minutes(CommandCall& call, const CurrentOperator& actor, std::int64_t minutes) {
  if (auto changed = update_auto_lock_minutes(call.app(), minutes, actor, kAppVersion); !changed) {
    return fail(map_security_error(call.app(), changed.error(), call.name()));
  }
  return answer_view(call.app());
}

constexpr CommandEntry kRows[] = {
    {"get_auth_state", {}, body<get_auth_state>},
    {"setup_password", {"input"}, body<setup_password>},
    {"unlock_app", {"password"}, body<unlock_app>},
    {"lock_app", {}, body<lock_app>},
    {"set_current_operator", {"staffId"}, body<set_current_operator>},
    {"clear_current_operator", {}, body<clear_current_operator>},
    {"get_current_operator", {}, body<get_current_operator>},
    {"change_password", {"input"}, body<change_password>},
    {"set_auto_lock_minutes", {"minutes"}, body<set_auto_lock_minutes>},
};

}  // namespace

// Every lock-state command ends with the view; its failure is the command's failure, and
// then the command's change of the lock state is not made. Changes to the database stay.
CommandOutcome answer_view(Application& app, const AuthChange& change) {
  auto view = build_auth_state_view(app, change);
  if (!view) return fail(view.error());
  return reply(*view);
}

std::span<const CommandEntry> auth_commands() { return kRows; }

}  // namespace tv::commands
