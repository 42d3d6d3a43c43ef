// The current operator: the staff member recorded as the author of every change. The
// back end forgets the operator on every unlock, so the page offers the choice again
// when it is due, and the header's button opens it at any time.
import { apply_auth_state_view, read_auth_state } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { close_dialog, close_dialog_of_kind, dialog_is_open, open_dialog } from "../core/dialogs.js";
import { error_message_of, reply_lost } from "../shared/error_text.js";
import { needs_initial_staff } from "./initial_staff_screen.js";
import { load_option_lists, load_staff_members } from "../core/loaders.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { unsaved_input_stops } from "./navigation.js";
import { render_app } from "../core/render.js";
import { enter_view, lock_mark, locked_since } from "../state/wanted_replies.js";
import { show_setup_guide_if_due } from "./setup_guide.js";
import { escape_html, invalid_marks, render_button, render_button_row, render_error_block, render_field } from "../core/html.js";
import { provide_dialog } from "../core/registries.js";

// Opens the operator choice, nothing preselected, when the page is unlocked without an
// operator, no dialog is open, staff members exist and the usage notice of this
// version is acknowledged. The caller draws.
export function open_operator_dialog_if_due() {
  const state = page.state;
  const { auth } = state;
  const info = state.appInfo.value;
  if (!auth.authenticated || auth.currentOperator || dialog_is_open(state)) return;
  if (needs_initial_staff(state) || state.staff.length === 0) return;
  if (!info || info.trialNoticeAcknowledged !== true) return;
  auth.operatorSelectId = 0;
  auth.operatorError = "";
  open_dialog(state, { type: "operator" });
}

// Opens the operator choice from the header, the current operator preselected.
export function open_operator_dialog_from_header() {
  const state = page.state;
  state.auth.operatorSelectId = state.auth.currentOperator ? state.auth.currentOperator.staffId : 0;
  state.auth.operatorError = "";
  open_dialog(state, { type: "operator" });
  render_app();
}

// "選択する": makes the chosen staff member the operator. Without a choice nothing is sent.
// The reply is the back end's lock state and is applied unless the page was locked
// meanwhile; the dialog closes only if it is still the one open. The outcome is the
// notice (none after a lock, which undid the choice), or the failure shown in the
// dialog and the shell. The back end sets the operator only together with a reply it
// answers; a reply lost on its way may have come after it did, so the page then reads
// the lock state again and shows the operator the back end holds (the one shown stays
// where that read fails too), keeping the person's choice in the dialog for another try.
export const confirm_operator_choice = guarded("operator", async () => {
  const state = page.state;
  const { auth } = state;
  if (!(auth.operatorSelectId >= 1)) {
    auth.operatorError = "操作職員を選択してください。";
    render_app({ reveal: outcome_boxes("confirm-operator") });
    return;
  }
  const mark = lock_mark();
  try {
    const view = await commands.set_current_operator(auth.operatorSelectId);
    // After a lock the back end has forgotten the operator again: its reply is stale,
    // and telling that an operator was chosen would no longer be true after the unlock,
    // which asks for the choice again.
    if (!locked_since(mark)) {
      state.message = "操作職員を選択しました。";
      apply_auth_state_view(view);
      close_operator_dialog(state);
      show_setup_guide_if_due();
    }
  } catch (failure) {
    if (reply_lost(failure) && !locked_since(mark)) {
      const chosen = auth.operatorSelectId;
      await read_auth_state();
      if (!locked_since(mark)) auth.operatorSelectId = chosen;
    }
    auth.operatorError = error_message_of(failure);
  }
  render_app({ reveal: outcome_boxes("confirm-operator") });
});

// "選択を解除": clears the operator. The back end clears it before it answers, so after a
// failure it answered the page forgets it all the same: it never shows an operator the
// user meant to clear, and agrees with the back end. A failure may also have come before
// the back end cleared, so after any failure the page reads the lock state again and
// shows what the back end holds, 選択を解除 included for another try. Where that read
// fails too and the clear's reply was lost on its way (the bridge's own failure), what
// the back end holds is unknown: the page keeps the member it showed, who is then the
// one any change is recorded under, or, where the back end cleared after all, the
// change is refused and says so; the next lock-state reply decides. A failure is told
// where the operator choice tells its errors (the dialog, while it is open, and the
// line under the header), and the toast drops an older word of the operator, which no
// longer holds; after a lock it is the toast.
export const clear_operator_choice = guarded("operator", async () => {
  const state = page.state;
  const { auth } = state;
  const mark = lock_mark();
  try {
    const view = await commands.clear_current_operator();
    state.message = "操作職員の選択を解除しました。";
    if (!locked_since(mark)) {
      apply_auth_state_view(view);
      close_operator_dialog(state);
    }
  } catch (failure) {
    if (!reply_lost(failure)) {
      auth.currentOperator = null;
      auth.operatorSelectId = 0;
    }
    if (!locked_since(mark)) await read_auth_state();
    // After a lock, which closed the dialog and which the unlock's fresh choice follows,
    // the failure is the toast, which the lock keeps.
    if (locked_since(mark)) {
      state.message = error_message_of(failure);
    } else {
      state.message = "";
      auth.operatorError = error_message_of(failure);
    }
  }
  render_app({ reveal: outcome_boxes("clear-operator") });
});

// Closes the operator dialog if it is still open (or under the close question).
function close_operator_dialog(state) {
  close_dialog_of_kind(state, "operator");
}

// "職員を追加・編集する": goes to staff management and reads the staff lists again. Unsaved
// input asks first, as every other way out of a view does; leaving it from that
// question shows the staff list as last read.
export async function open_staff_management_from_operator() {
  const state = page.state;
  state.auth.operatorError = "";
  if (unsaved_input_stops("staff")) return;
  close_dialog(state);
  enter_view(state, "staff");
  state.message = "職員A/B/Cの編集、新しい職員の登録、不要な職員の無効化ができます。";
  state.dirty = false;
  render_app();
  await Promise.all([load_staff_members(), load_option_lists()]);
}

// The operator choice: the active staff members, the current choice selected, the
// error of the last attempt, a way to staff management, and cancel / clear / choose.
function render_operator_dialog_body(state) {
  const { auth } = state;
  const staff_options = state.staff
    .map((member) => {
      const selected = member.id === auth.operatorSelectId ? " selected" : "";
      return `<option value="${escape_html(member.id)}"${selected}>${escape_html(member.displayName)}</option>`;
    })
    .join("");
  const failing = auth.operatorError ? invalid_marks("operator-choice-error", [auth.operatorError], ["operator"], "operator") : "";
  const select = `<select data-operator-select="true"${failing}><option value="">選択してください</option>${staff_options}</select>`;
  const error = auth.operatorError ? render_error_block("操作職員を選択してください", auth.operatorError, { outcome: "operator-choice-error" }) : "";
  const buttons = [render_button("plain-button", "キャンセル", 'data-action="close-dialog"')];
  if (auth.currentOperator) {
    buttons.push(render_button("secondary-button", "選択を解除", 'data-action="clear-operator"'));
  }
  buttons.push(render_button("primary-button", "選択する", 'data-action="confirm-operator"'));
  return [
    "<p>登録、変更、無効化などの履歴に残す職員を選択してください。支援記録の「記録職員名」とは別に扱います。</p>",
    error,
    render_field("現在の操作職員", select, true),
    '<div class="mock-status" role="note"><strong>職員候補を整える場合</strong><span>職員A/B/Cを実際の職員名へ編集したり、新しい職員を追加したりできます。</span>',
    render_button("secondary-button", "職員を追加・編集する", 'data-action="open-staff-management-from-operator"'),
    "</div>",
    render_button_row(buttons),
  ].join("");
}

provide_dialog("operator", { title: "操作職員の選択", body: render_operator_dialog_body });
