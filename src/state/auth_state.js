// Mirroring the back end's lock state in the page, and the named transitions of the
// auth part of the state that other modules start. Every reply of the lock state is
// applied here. While an unlock lock-out lasts, one timeout reads the state again when
// the lock-out ends, so the unlock screen enables its field and button by itself.
import { commands } from "../core/bridge.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { finish_read, read_wanted, start_read } from "./wanted_replies.js";
import { make_password_change_form } from "./form_factories.js";
import { capped_delay } from "../core/idle_timer.js";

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

// The page locked with `reason` (empty for a manual lock): no operator, no choice, no
// error, and the password-change fields emptied, so a lock leaves no typed password
// behind. Everything else of the state stays for the unlock.
export function mark_locked(state, reason) {
  const { auth } = state;
  auth.authenticated = false;
  auth.currentOperator = null;
  auth.operatorSelectId = 0;
  auth.lockReason = reason;
  auth.errorMessage = "";
  clear_password_change(state);
}

// "入力を消す" of the password change: the form and its texts emptied.
export function clear_password_change(state) {
  const { auth } = state;
  auth.changeForm = make_password_change_form();
  auth.changeErrors = [];
  auth.errorMessage = "";
  render_app();
}
