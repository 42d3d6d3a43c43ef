// Mirroring the back end's lock state in the page. Every reply of the lock state is
// applied here. While an unlock lock-out lasts, one timeout reads the state again when
// the lock-out ends, and draws, so the unlock screen enables its field and button by
// itself.
import { commands } from "./bridge.js";
import { capped_delay } from "./idle_timer.js";
import { page } from "./page.js";
import { render_app } from "./render.js";
import { finish_read, read_wanted, start_read } from "../state/wanted_replies.js";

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

// Reads the lock state again and applies it, then draws. A failed read keeps what the
// page holds: the next lock-state reply (an attempt, a reload) corrects it.
export async function reread_auth_state() {
  const ticket = start_read("auth-state");
  try {
    const view = await commands.get_auth_state();
    if (read_wanted(ticket)) apply_auth_state_view(view);
  } catch {
    // Kept as it was.
  }
  finish_read(ticket);
  render_app();
}

// Reads the lock state again once `seconds` have passed.
function schedule_lockout_reread(seconds) {
  if (lockout_reread_timer !== null) clearTimeout(lockout_reread_timer);
  lockout_reread_timer = setTimeout(() => {
    lockout_reread_timer = null;
    reread_auth_state();
  }, capped_delay(seconds * 1000));
}
