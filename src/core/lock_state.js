// Mirroring the back end's lock state in the page. Every reply of the lock state is
// applied here, and the one reader of it lives here, which the start-up and the end of
// a lock-out both use. While an unlock lock-out lasts, one timeout reads the state again
// when the lock-out ends, and draws, so the unlock screen enables its field and button by
// itself.
import { commands } from "./bridge.js";
import { capped_delay } from "./idle_timer.js";
import { error_message_of } from "../shared/error_text.js";
import { read_with_ticket } from "./loaders.js";
import { page } from "./page.js";
import { render_app } from "./render.js";

// The pending read at the end of a lock-out, or null. A later reply replaces it, so at
// most one is ever pending.
let lockout_reread_timer = null;

// Copies the lock-state reply `view` into the page state and, while a lock-out lasts,
// arranges the one read of the state at its end. The caller draws.
export function apply_auth_state_view(view) {
  const { auth } = page.state;
  auth.passwordConfigured = view.passwordConfigured;
  auth.authenticated = view.authenticated;
  auth.waitSeconds = view.waitSeconds;
  auth.autoLockMinutes = view.autoLockMinutes;
  auth.passwordUpdatedAt = view.passwordUpdatedAt;
  auth.currentOperator = view.currentOperator;
  auth.operatorSelectId = view.currentOperator ? view.currentOperator.staffId : 0;
  auth.operatorError = "";
  if (view.waitSeconds > 0) schedule_lockout_reread(view.waitSeconds);
}

// Reads the lock state and applies it, then draws (the newest read of it only). At the
// start (`starting`) the page shows it is reading meanwhile, and a failure is told on
// the password setup screen, since no password is known then. A later read that fails
// keeps what the page holds: the next lock-state reply (an attempt, a reload) corrects it.
export async function read_auth_state({ starting = false } = {}) {
  const { auth } = page.state;
  if (starting) {
    auth.loading = true;
    auth.errorMessage = "";
    render_app();
  }
  const { wanted, newest, reply, failure } = await read_with_ticket("auth-state", () => commands.get_auth_state());
  if (wanted && !failure) apply_auth_state_view(reply);
  else if (wanted && starting) auth.errorMessage = error_message_of(failure.error);
  if (!newest) return;
  if (starting) auth.loading = false;
  render_app();
}

// Reads the lock state again once `seconds` have passed.
function schedule_lockout_reread(seconds) {
  if (lockout_reread_timer !== null) clearTimeout(lockout_reread_timer);
  lockout_reread_timer = setTimeout(() => {
    lockout_reread_timer = null;
    read_auth_state();
  }, capped_delay(seconds * 1000));
}
