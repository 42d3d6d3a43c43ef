// The two actions of the lock screens: setting the first password and unlocking. Both
// send exactly what was typed (the rules are the back end's), keep the typed text after
// a failure, and do nothing while a check is already running, so one key press or
// click never sends two attempts.
import { apply_auth_state_view } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { open_dialog } from "../core/dialogs.js";
import { error_message_of } from "../shared/error_text.js";
import { allow_auto_lock_timer_after_unlock } from "../core/idle_timer.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { lock_mark, locked_since, take_reads_to_repeat } from "../state/wanted_replies.js";
import { load_all_data, refresh_app_info } from "./startup.js";

// Sets the first password; on success the page is unlocked and reads its lists.
export const submit_password_setup = guarded("password-setup", async () => {
  const { auth } = page.state;
  auth.errorMessage = "";
  auth.message = "";
  auth.checking = true;
  render_app();
  const mark = lock_mark();
  try {
    const view = await commands.setup_password({
      password: auth.setupPassword,
      passwordConfirmation: auth.setupConfirmation,
    });
    if (!locked_since(mark)) {
      apply_auth_state_view(view);
      auth.setupPassword = "";
      auth.setupConfirmation = "";
      auth.message = "パスワードを設定しました。";
      await refresh_app_info();
      await load_all_data();
    }
  } catch (failure) {
    if (!locked_since(mark)) auth.errorMessage = error_message_of(failure);
  }
  auth.checking = false;
  render_app({ reveal: auth.errorMessage !== "" ? outcome_boxes("setup-password") : null });
});

// Unlocks with the typed password. After a failure the lock state is read again, which
// brings the seconds of a lock-out that disable the field and the button. Nothing is
// sent while a lock-out lasts.
export const submit_unlock = guarded("unlock", async () => {
  const state = page.state;
  const { auth } = state;
  if (auth.waitSeconds > 0) return;
  auth.errorMessage = "";
  auth.message = "";
  auth.checking = true;
  render_app();
  const mark = lock_mark();
  try {
    const view = await commands.unlock_app(auth.unlockPassword);
    if (!locked_since(mark)) {
      apply_auth_state_view(view);
      allow_auto_lock_timer_after_unlock();
      auth.unlockPassword = "";
      auth.lockReason = "";
      // The reads a lock dropped that the lists do not cover (the application
      // information, a pending CSV count, an entry being opened) are sent again at once.
      for (const repeat of take_reads_to_repeat()) repeat();
      await load_all_data();
      // A lock while the lists loaded leaves the page locked, without the notice.
      if (!locked_since(mark) && state.appInfo.value && state.appInfo.value.trialNoticeAcknowledged === false) {
        open_dialog(state, { type: "trial-notice" });
      }
    }
  } catch (failure) {
    auth.errorMessage = error_message_of(failure);
    try {
      const view = await commands.get_auth_state();
      if (!locked_since(mark)) apply_auth_state_view(view);
    } catch {
      // The error text stands; the state is read again at the next attempt.
    }
  }
  auth.checking = false;
  render_app({ reveal: auth.errorMessage !== "" ? outcome_boxes("unlock-app") : null });
});
