// The named transitions of the auth part of the state that other modules start. The
// caller draws (the rule is in ui_state.js). The lock state itself is copied from the
// back end's replies by core/lock_state.js.
import { make_password_change_form } from "./form_factories.js";

// The page locked with `reason` (empty for a manual lock): no operator, no choice, no
// error, and the password-change fields emptied, so a lock leaves no typed password
// behind. Everything else of the state stays for the unlock.
export function mark_locked(state, reason) {
  const { auth } = state;
  auth.authenticated = false;
  auth.currentOperator = null;
  auth.operatorSelectId = 0;
  auth.lockReason = reason;
  auth.errorMessage = "";
  clear_password_change(state);
}

// "入力を消す" of the password change: the form and its texts emptied.
export function clear_password_change(state) {
  const { auth } = state;
  auth.changeForm = make_password_change_form();
  auth.changeErrors = [];
  auth.errorMessage = "";
}
