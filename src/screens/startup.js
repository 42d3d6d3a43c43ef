// Starting the page: the application information, then the lock state, then, when the
// back end is already unlocked (a reloaded page), the bulk load of every list. Also the
// bulk load itself, which runs after every unlock and after the password setup.
import { apply_auth_state_view } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { dialog_is_open, open_dialog } from "../core/dialogs.js";
import { APP_INFO_FAILURE_TEXT, error_message_of, fixed_failure_text } from "../shared/error_text.js";
import { restart_auto_lock_timer } from "../core/idle_timer.js";
import { load_every_list } from "../core/loaders.js";
import { open_operator_dialog_if_due } from "./operator.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { finish_read, lock_mark, locked_since, read_wanted, start_read } from "../state/wanted_replies.js";

// Runs once after the first drawing.
export async function start_front_end() {
  await refresh_app_info();
  await refresh_auth_state();
  if (page.state.auth.authenticated) {
    await load_all_data();
    render_app();
  }
}

// Reads the application information. While unlocked, an unacknowledged usage notice
// opens when no other dialog is open. Only the newest read is stored; one that a lock
// dropped is read again after the unlock.
export async function refresh_app_info() {
  const state = page.state;
  const ticket = start_read("app-info", { repeat: refresh_app_info });
  state.appInfo.loading = true;
  state.appInfo.errorMessage = "";
  render_app();
  let info = null;
  let failure = null;
  try {
    info = await commands.get_app_info();
  } catch (error) {
    failure = { error };
  }
  const wanted = read_wanted(ticket);
  if (!finish_read(ticket)) return;
  if (wanted && failure) {
    state.appInfo.value = null;
    state.appInfo.errorMessage = fixed_failure_text(failure.error, APP_INFO_FAILURE_TEXT);
  } else if (wanted) {
    state.appInfo.value = info;
    if (state.auth.authenticated && info.trialNoticeAcknowledged === false && !dialog_is_open(state)) {
      open_dialog(state, { type: "trial-notice" });
    }
  }
  state.appInfo.loading = false;
  render_app();
}

// Reads the lock state at start-up. After a failure no password is known, so the setup
// screen shows the error.
export async function refresh_auth_state() {
  const { auth } = page.state;
  const ticket = start_read("auth-state");
  auth.loading = true;
  auth.errorMessage = "";
  render_app();
  try {
    const view = await commands.get_auth_state();
    if (read_wanted(ticket)) apply_auth_state_view(view);
  } catch (failure) {
    if (read_wanted(ticket)) auth.errorMessage = error_message_of(failure);
  }
  if (!finish_read(ticket)) return;
  auth.loading = false;
  render_app();
}

// Reads every list at once and waits for all of them, then, unless the page was locked
// meanwhile, starts the idle timer and opens the operator choice when it is due. The
// caller draws afterwards.
export async function load_all_data() {
  const mark = lock_mark();
  await load_every_list();
  if (locked_since(mark)) return;
  restart_auto_lock_timer();
  open_operator_dialog_if_due();
}
