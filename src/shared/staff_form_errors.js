// The error box of the staff form, shared by staff management and the initial-staff
// screen: one list item per message, under the form's own heading.
import { render_error_list } from "../core/html.js";

// The staff form's error summary, or nothing while it has no errors.
export function render_staff_form_errors(state) {
  return render_error_list("職員情報を確認してください", state.staffMembers.formErrors);
}
