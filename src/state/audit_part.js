// The named transitions of the audit part of the state (`audit`): clearing the filters.
// Modules that do not own the part change it only through these; the caller draws (the
// rule and the owners are in ui_state.js).
import { make_audit_filters } from "./form_factories.js";

// "条件をクリア" of the audit view: no filter applied or drafted, no error.
export function clear_audit_filters(state) {
  const { audit } = state;
  audit.draftFilters = make_audit_filters();
  audit.filters = make_audit_filters();
  audit.errorMessage = "";
}
