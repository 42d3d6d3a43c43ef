// Starting the page: the application information, then the lock state, then, when the
// back end is already unlocked (a reloaded page), the bulk load of every list. Also the
// bulk load itself, which runs after every unlock and after the password setup.
import { read_auth_state } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { dialog_is_open, open_dialog } from "../core/dialogs.js";
import { APP_INFO_FAILURE_TEXT, fixed_failure_text } from "../shared/error_text.js";
import { restart_auto_lock_timer } from "../core/idle_timer.js";
import { load_every_list, read_with_ticket } from "../core/loaders.js";
import { open_operator_dialog_if_due } from "./operator.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { lock_mark, locked_since } from "../state/wanted_replies.js";

// Runs once after the first drawing.
export async function start_front_end() {
  await refresh_app_info();
  await read_auth_state({ starting: true });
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
  state.appInfo.loading = true;
  state.appInfo.errorMessage = "";
  render_app();
  const { wanted, newest, reply: info, failure } = await read_with_ticket("app-info", () => commands.get_app_info(), {
    repeat: refresh_app_info,
  });
  if (!newest) return;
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
