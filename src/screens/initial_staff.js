// Registering the office's first staff member from the initial-staff screen. The member
// becomes the current operator at once, so the first start needs no operator choice and
// goes on to the home view and the setup guide.
import { apply_auth_state_view } from "../core/lock_state.js";
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { error_message_of } from "../shared/error_text.js";
import { check_staff_form } from "../shared/field_checks.js";
import { start_new_staff_form } from "../state/registers_part.js";
import { load_audit_logs, load_option_lists, load_staff_members } from "../core/loaders.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { show_setup_guide_if_due } from "./setup_guide.js";
import { lock_mark, locked_since, enter_view } from "../state/wanted_replies.js";
import { form_held, tell_outcome, sent_from } from "../state/outcomes.js";

// The staff input of the initial-staff form: the texts as typed, not archived, and the
// form's sort order (1 in place of 0; the screen has no sort-order field, so a fresh
// form sends 10).
export function initial_staff_input(form) {
  return {
    staffCode: form.staffCode,
    displayName: form.displayName,
    sortOrder: form.sortOrder === 0 ? 1 : form.sortOrder,
    memo: form.memo,
    isArchived: false,
  };
}

// "登録して開始": checks the form, registers the member and reads the staff lists again.
// It shares its guard with the staff form's save: both save the one staff form.
export const save_initial_staff = guarded("staff-save", async () => {
  const state = page.state;
  const members = state.staffMembers;
  members.formErrors = check_staff_form(members.form);
  if (members.formErrors.length > 0) {
    render_app({ reveal: outcome_boxes("save-initial-staff") });
    return;
  }
  members.saving = true;
  state.message = "";
  render_app();
  const origin = sent_from(state, members.form);
  const mark = lock_mark();
  try {
    const view = await commands.create_initial_staff_member(initial_staff_input(members.form));
    // After a lock the back end has forgotten the operator the reply names.
    if (!locked_since(mark)) apply_auth_state_view(view);
    if (form_held(origin, members.form)) {
      start_new_staff_form(state);
      state.dirty = false;
      enter_view(state, "home");
    }
    state.message = "最初の職員を登録しました。";
    await Promise.all([load_staff_members(), load_option_lists(), load_audit_logs()]);
    show_setup_guide_if_due();
  } catch (failure) {
    tell_outcome(state, origin, error_message_of(failure), (text) => {
      members.formErrors = [text];
    }, { current: members.form });
  }
  members.saving = false;
  render_app({ reveal: outcome_boxes("save-initial-staff") });
});
