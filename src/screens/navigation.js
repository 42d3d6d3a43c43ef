// Moving between the views of the main shell, with the unsaved-input guard: while the
// current view holds unsaved input, leaving it first asks in a dialog, and leaving
// without saving is a separate, explicit choice.
import { close_dialog, open_dialog } from "../core/dialogs.js";
import { FLOWS, run_flow } from "../core/registries.js";
import { start_csv_from_record_filters } from "../state/csv_part.js";
import { load_audit_logs, load_option_lists, load_staff_members } from "../core/loaders.js";
import { page } from "../core/page.js";
import { start_new_record_form } from "../state/records_part.js";
import { start_new_staff_form, start_new_user_form } from "../state/registers_part.js";
import { render_app } from "../core/render.js";
import { enter_view } from "../state/wanted_replies.js";
import { STAFF_VIEWS } from "../shared/view_names.js";

// Asks before leaving unsaved input: when the current view is dirty and `next_view`
// differs from it, opens the unsaved-input dialog for `next_view`, draws, and returns
// true (the caller then stops). Used by navigation and by the edit openers.
export function unsaved_input_stops(next_view) {
  const state = page.state;
  if (!state.dirty || next_view === state.view) return false;
  open_dialog(state, { type: "unsaved", nextView: next_view });
  render_app();
  return true;
}

// Starts the form of a "new" view afresh: user-new, record-new and staff-new.
const NEW_FORM_STARTS = Object.freeze({
  "user-new": start_new_user_form,
  "record-new": start_new_record_form,
  "staff-new": start_new_staff_form,
});
function reset_new_form(state, view) {
  if (Object.hasOwn(NEW_FORM_STARTS, view)) NEW_FORM_STARTS[view](state);
}

// Shows view `target`. Entering the CSV view copies the record list's edited filters
// and counts; leaving staff management reads the staff lists again; entering the audit
// view reads the audit list.
export function navigate_to(target) {
  const state = page.state;
  if (unsaved_input_stops(target)) return;
  const leaving_staff = STAFF_VIEWS.includes(state.view) && !STAFF_VIEWS.includes(target);
  reset_new_form(state, target);
  const entering_csv = target === "csv" && state.view !== "csv";
  if (entering_csv) start_csv_from_record_filters(state);
  enter_view(state, target);
  state.message = "";
  close_dialog(state);
  state.dirty = false;
  render_app();
  if (entering_csv) run_flow(FLOWS.count_csv_records);
  if (leaving_staff) {
    load_staff_members();
    load_option_lists();
  }
  if (target === "audit") load_audit_logs();
}

// The edit openers behind the unsaved-input dialog, with the id each one remembered.
const EDIT_OPENERS = Object.freeze({
  "user-edit": { flow: FLOWS.open_user_for_edit, id: (state) => state.users.editingUserId },
  "record-edit": { flow: FLOWS.open_record_for_edit, id: (state) => state.records.editingRecordId },
  "staff-edit": { flow: FLOWS.open_staff_for_edit, id: (state) => state.staffMembers.editingStaffId },
});

// "移動する" of the unsaved-input dialog: drops the unsaved input and goes to the view
// the dialog holds, opening the remembered entry for an edit view. Unlike navigation it
// keeps the CSV view's state and reads nothing else.
export function leave_without_save() {
  const state = page.state;
  if (state.dialog.type !== "unsaved") return;
  const next_view = state.dialog.nextView;
  state.dirty = false;
  close_dialog(state);
  state.message = "保存せず移動した想定です。入力内容は画面モック上で破棄されました。";
  const opener = Object.hasOwn(EDIT_OPENERS, next_view) ? EDIT_OPENERS[next_view] : null;
  if (opener && opener.id(state) !== null) {
    run_flow(opener.flow, opener.id(state));
    return;
  }
  reset_new_form(state, next_view);
  enter_view(state, next_view);
  render_app();
}
