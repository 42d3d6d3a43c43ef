// The lock-state reply (see auth_view.h). Nothing is cached: every view reads the
// security settings anew, before the lock state is taken, so that a failed read leaves
// the command's change unmade.
#include "commands/auth_view.h"

#include "base/clock.h"
#include "maintenance/security_settings.h"
#include "store/database.h"
#include "commands/application.h"
#include "commands/error_mappings.h"
#include "commands/gates.h"

namespace tv {

std::expected<AuthStateView, CommandError> build_auth_state_view(Application& app, const AuthChange& change) {
  const std::expected<SecurityState, SecurityError> security = with_database(app, read_security_state);
  if (!security) return std::unexpected(map_security_error(app, security.error(), "get_auth_state"));

  AuthStateView view;
  view.password_configured = security->password_configured;
  view.auto_lock_minutes = security->auto_lock_minutes;
  view.password_updated_at = security->password_updated_at;
  view.db_encryption = security->db_encryption;
  view.backup_encryption = security->backup_encryption;
  view.external_network = security->external_network;
  const std::uint64_t now = get_unix_seconds();
  const bool read = app.auth().with([&](AuthFields& f) {
    if (change) change(f);
    view.authenticated = f.unlocked;
    view.wait_seconds = lock_out_wait(f, now);
    view.current_operator = f.current_operator;
  });
  if (!read) return std::unexpected(auth_state_failed());
  return view;
}

}  // namespace tv
