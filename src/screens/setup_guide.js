// The setup guide, shown once per version the first time an operator is set. That it
// was seen is the one thing the page keeps in the web view's local storage; without
// usable storage the guide is simply never shown.
import { APP_VERSION, SETUP_GUIDE_KEY_PREFIX } from "../shared/constants.js";
import { dialog_is_open, open_dialog } from "../core/dialogs.js";
import { page } from "../core/page.js";

const ACKNOWLEDGED = "acknowledged";

// The storage key: the prefix followed by the version of the application information,
// or the built-in version while none is held.
export function setup_guide_storage_key(state) {
  const info = state.appInfo.value;
  return SETUP_GUIDE_KEY_PREFIX + (info ? info.version : APP_VERSION);
}

// Opens the guide when an operator is set, no dialog is open and the guide of this
// version was not yet seen. The caller draws.
export function show_setup_guide_if_due() {
  const state = page.state;
  if (!state.auth.currentOperator || dialog_is_open(state)) return;
  let stored;
  try {
    stored = globalThis.localStorage.getItem(setup_guide_storage_key(state));
  } catch {
    return;
  }
  if (stored === ACKNOWLEDGED) return;
  open_dialog(state, { type: "setup-guide" });
}

// Remembers that the guide of this version was seen; a failed write is ignored (the
// guide then shows again next time).
export function acknowledge_setup_guide() {
  try {
    globalThis.localStorage.setItem(setup_guide_storage_key(page.state), ACKNOWLEDGED);
  } catch {
    // Nothing to do: the guide shows again next time.
  }
}
