// Locking the page: by the header's lock button or by the idle timer. The back end is
// told first; the page then shows the unlock screen whatever it answered. Everything
// but the lock state, the operator and the open dialog stays in memory for the unlock.
import { mark_locked } from "../state/auth_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog } from "../core/dialogs.js";
import { stop_auto_lock_timer_for_lock } from "../core/idle_timer.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { note_lock } from "../state/wanted_replies.js";

// Locks the page with `reason` (empty for a manual lock), shown on the unlock screen.
// Nothing happens while no password exists, nor while a lock is already under way (a
// double click sends lock_app once). Every reply awaited before the lock is unwanted
// from its first step on, so none of them can show anything after the lock. The
// password-change fields are emptied: a lock leaves no typed password behind. The idle
// timer stops at once and stays stopped until the unlock.
export const lock_now = guarded("lock", async (reason = "") => {
  const state = page.state;
  if (!state.auth.passwordConfigured) return;
  note_lock(state);
  stop_auto_lock_timer_for_lock();
  try {
    await commands.lock_app();
  } catch {
    // Ignored: the page shows the unlock screen all the same.
  }
  mark_locked(state, reason);
  close_dialog(state);
  render_app();
});
