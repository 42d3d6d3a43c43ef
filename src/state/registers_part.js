// The named transitions of the two register parts of the state, users (`users`) and
// staff members (`staffMembers`): starting a form afresh. Modules that do not own the
// parts change them only through these ; the caller draws (the rule
// and the owners are in ui_state.js).
import { make_staff_form, make_user_form } from "./form_factories.js";

// Starts the new-user form afresh.
export function start_new_user_form(state) {
  const { users } = state;
  users.form = make_user_form();
  users.formErrors = [];
  users.editingUserId = null;
}

// Starts the new-staff form afresh.
export function start_new_staff_form(state) {
  const members = state.staffMembers;
  members.form = make_staff_form();
  members.formErrors = [];
  members.editingStaffId = null;
}
