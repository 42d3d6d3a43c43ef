// The error box of the staff form, shared by staff management and the initial-staff
// screen: one list item per message, under the form's own heading.
import { invalid_marks, render_error_list } from "../core/html.js";
import { MESSAGE_FIELDS } from "./field_checks.js";

// The staff form's error summary, or nothing while it has no errors.
export function render_staff_form_errors(state) {
  return render_error_list("職員情報を確認してください", state.staffMembers.formErrors, { outcome: "staff-errors" });
}

// The attributes that mark the staff-form control of `field` as failing while the error
// box names it, as markup.
export function staff_field_marks(state, field) {
  return invalid_marks("staff-errors", state.staffMembers.formErrors, MESSAGE_FIELDS.staff, field);
}
