// Locking the page: by the header's lock button or by the idle timer. The back end is
// told first; the page then shows the unlock screen whatever it answered. Everything
// but the lock state, the operator and the open dialog stays in memory for the unlock.
import { commands } from "./bridge.js";
import { close_dialog } from "./dialogs.js";
import { cancel_auto_lock_timer } from "./idle_timer.js";
import { page } from "./page.js";
import { render_app } from "./render.js";

// Locks the page with `reason` (empty for a manual lock), shown on the unlock screen.
// Nothing happens while no password exists.
export async function lock_now(reason = "") {
  const state = page.state;
  if (!state.auth.passwordConfigured) return;
  cancel_auto_lock_timer();
  try {
    await commands.lock_app();
  } catch {
    // Ignored: the page shows the unlock screen all the same.
  }
  const { auth } = state;
  auth.authenticated = false;
  auth.currentOperator = null;
  auth.operatorSelectId = 0;
  auth.lockReason = reason;
  auth.errorMessage = "";
  close_dialog(state);
  render_app();
}
