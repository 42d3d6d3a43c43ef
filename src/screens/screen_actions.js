// The core's own actions: what the `data-action` names of the buttons the core draws do
// (the header's operator and lock buttons, the lock screens, the initial-staff screen,
// and the dialogs the core opens: operator, usage notice, setup guide, unsaved input,
// and the cancel of every dialog). The actions of a view's buttons are provided by the
// view module beside the code that draws them; all of them, these included, stand in
// the one table of core/registries.js that the click listener looks names up in.
import { close_dialog, give_back_covered_dialog } from "../core/dialogs.js";
import { provide_actions } from "../core/registries.js";
import { save_initial_staff } from "./initial_staff.js";
import { lock_now } from "./lock.js";
import { leave_without_save, navigate_to } from "./navigation.js";
import {
  clear_operator_choice,
  confirm_operator_choice,
  open_operator_dialog_from_header,
  open_staff_management_from_operator,
} from "./operator.js";
import { page } from "../core/page.js";
import { render_app } from "../core/render.js";
import { acknowledge_setup_guide } from "./setup_guide.js";
import { submit_password_setup, submit_unlock } from "./unlock.js";
import { acknowledge_usage_notice } from "./usage_notice.js";
import { close_window_without_save } from "../core/window_close.js";

// The setup guide's buttons: remember the guide was seen, close it, then go on.
function leave_setup_guide(then) {
  const state = page.state;
  acknowledge_setup_guide();
  close_dialog(state);
  then();
}

provide_actions({
  "open-operator-dialog": () => open_operator_dialog_from_header(),
  "manual-lock": () => lock_now(""),
  "setup-password": () => submit_password_setup(),
  "unlock-app": () => submit_unlock(),
  "save-initial-staff": () => save_initial_staff(),
  "confirm-operator": () => confirm_operator_choice(),
  "clear-operator": () => clear_operator_choice(),
  "open-staff-management-from-operator": () => open_staff_management_from_operator(),
  "acknowledge-trial-notice": () => acknowledge_usage_notice(),
  "setup-guide-staff": () => leave_setup_guide(() => navigate_to("staff")),
  "setup-guide-user": () => leave_setup_guide(() => navigate_to("user-new")),
  "setup-guide-later": () => leave_setup_guide(() => render_app()),
  "close-dialog": () => {
    // The close question's "入力を続ける" gives back the dialog it interrupted, with
    // its typed reason.
    if (give_back_covered_dialog(page.state)) {
      render_app();
      return;
    }
    close_dialog(page.state);
    page.state.archiveReason = "";
    render_app();
  },
  "leave-without-save": () => leave_without_save(),
  "close-window-without-save": () => close_window_without_save(),
});
