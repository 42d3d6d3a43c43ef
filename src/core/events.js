// The page's listeners, attached once to the root element. Since every drawing rebuilds
// the markup, no control has a listener of its own: the markup marks controls with data
// attributes and these listeners find the marked element from the event's target.
// Input only copies values into the state and never draws, so typing keeps its focus.
// Loading screen_actions.js puts the actions of the screens the core draws into the
// action table.
import "../screens/screen_actions.js";
import { keep_focus_inside, keep_tab_inside } from "./dialog_focus.js";
import { dialog_is_open } from "./dialogs.js";
import { note_typed_value } from "./draw_in_place.js";
import { FLOWS, run_action, run_click_mark, run_flow } from "./registries.js";
import { note_user_activity } from "./idle_timer.js";
import { CLICK_ATTRIBUTES, INPUT_ATTRIBUTES, marked } from "./markup_marks.js";
import { navigate_to } from "../screens/navigation.js";
import { page } from "./page.js";
import { note_pressed } from "./render.js";
import { submit_password_setup, submit_unlock } from "../screens/unlock.js";

// Clicks: navigation, then the marks of the views' own buttons (an entry's edit or
// archive button, an audit entry's detail; each handled by the module that draws it),
// then actions (looked up in the one action table of registries.js), in this order; the
// first that handles the click ends it. The core names none of the views' buttons.
export function on_click(event) {
  note_user_activity();
  const target = event.target;
  if (!(target instanceof HTMLElement)) return;
  const nav = marked(target, "data-nav");
  if (nav) {
    navigate_to(nav.getAttribute("data-nav"));
    return;
  }
  for (const attribute of CLICK_ATTRIBUTES) {
    const element = marked(target, attribute);
    if (element && run_click_mark(attribute, element)) return;
  }
  const action = marked(target, "data-action");
  if (!action) return;
  note_pressed(action);
  run_action(action.getAttribute("data-action"));
}

// The decimal number a whole text denotes, or NaN when it denotes none.
export function number_of_text(text) {
  return /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/.test(text) ? Number(text) : Number.NaN;
}

// A number, or `empty` for the empty text.
function number_or(text, empty) {
  return text === "" ? empty : number_of_text(text);
}

// A text, or null for the empty text.
function text_or_null(text) {
  return text === "" ? null : text;
}

// Writes `value` into `record[key]` when the record has such a field.
function write_field(record, key, value) {
  if (key && Object.hasOwn(record, key)) record[key] = value;
}

// A filter value: ids as numbers, other filters as texts, null for the empty choice.
function filter_value(key, text, id_keys) {
  return id_keys.includes(key) ? number_or(text, null) : text_or_null(text);
}

// The fields of the lock screens and the security view.
const PLAIN_AUTH_FIELDS = Object.freeze(["setupPassword", "setupConfirmation", "unlockPassword"]);
const CHANGE_FORM_FIELDS = Object.freeze(["currentPassword", "newPassword", "newPasswordConfirmation"]);

// Binders of the input marks (markup_marks.js): attribute -> how the control's text
// enters the state. A binder that keeps a text control's value in another form than its
// text (a number) returns what it kept, which is what the templates draw for it.
const INPUT_BINDERS = Object.freeze({
  "data-auth-field": (state, key, text) => {
    const { auth } = state;
    if (PLAIN_AUTH_FIELDS.includes(key)) auth[key] = text;
    else if (key === "autoLockMinutes") auth.autoLockMinutes = number_of_text(text);
    else if (CHANGE_FORM_FIELDS.includes(key)) {
      auth.changeForm[key] = text;
      auth.changeErrors = [];
    } else return;
    auth.errorMessage = "";
    auth.message = "";
  },
  "data-user-field": (state, key, text) => {
    write_field(state.users.form, key, text);
    state.users.formErrors = [];
  },
  "data-staff-field": (state, key, text) => {
    const value = key === "sortOrder" ? number_or(text, 0) : key === "isArchived" ? text === "true" : text;
    write_field(state.staffMembers.form, key, value);
    state.staffMembers.formErrors = [];
    return value;
  },
  "data-record-field": (state, key, text) => {
    const value = key === "userId" || key === "staffId" ? number_or(text, 0) : text;
    write_field(state.records.form, key, value);
    state.records.formErrors = [];
    state.records.savedContext = null;
  },
  "data-filter-field": (state, key, text) => {
    write_field(state.records.draftFilters, key, filter_value(key, text, ["userId"]));
    state.records.filterErrors = [];
  },
  "data-csv-filter-field": (state, key, text) => {
    write_field(state.csv.draftFilters, key, filter_value(key, text, ["userId"]));
    run_flow(FLOWS.csv_filter_changed);
  },
  "data-operator-select": (state, key, text) => {
    if (key !== "true") return;
    state.auth.operatorSelectId = number_or(text, 0);
    state.auth.operatorError = "";
  },
  "data-archive-reason": (state, key, text) => {
    if (key === "true") state.archiveReason = text;
  },
  "data-audit-filter-field": (state, key, text) => {
    write_field(state.audit.draftFilters, key, filter_value(key, text, ["actorStaffId", "userId"]));
    state.audit.errorMessage = "";
  },
});

// Every input mark has its binder and every binder its mark: a mark added to the table
// without a binder would silently copy nothing.
for (const attribute of INPUT_ATTRIBUTES) {
  if (!Object.hasOwn(INPUT_BINDERS, attribute)) throw new Error(`no binder for the input mark ${attribute}`);
}
for (const attribute of Object.keys(INPUT_BINDERS)) {
  if (!INPUT_ATTRIBUTES.includes(attribute)) throw new Error(`${attribute} is no input mark`);
}

// True for the controls whose values the page copies.
function is_value_control(target) {
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  );
}

// Input: marks unsaved input, then copies the control's value into the state by the
// control's own attributes, and tells the drawing the value is the person's. Nothing
// is drawn.
export function on_input(event) {
  note_user_activity();
  const target = event.target;
  if (!(target instanceof HTMLElement)) return;
  const state = page.state;
  if (target.getAttribute("data-dirty") === "true") state.dirty = true;
  if (!is_value_control(target)) return;
  let kept;
  for (const attribute of INPUT_ATTRIBUTES) {
    if (!target.hasAttribute(attribute)) continue;
    const value = INPUT_BINDERS[attribute](state, target.getAttribute(attribute), target.value);
    if (value !== undefined) kept = value;
  }
  note_typed_value(target, kept === undefined ? target.value : String(kept));
}

// The forms in which Enter submits, and what it runs.
const ENTER_SUBMITS = Object.freeze({
  "password-setup": submit_password_setup,
  unlock: submit_unlock,
});

// Key presses: Enter in the setup and unlock forms submits them, except while an input
// method is composing (Japanese input confirms its text with Enter). The submits
// themselves do nothing while a check runs or a lock-out lasts.
export function on_key(event) {
  note_user_activity();
  if (event.key === "Tab" && dialog_is_open(page.state)) {
    keep_tab_inside(page.root, event);
    return;
  }
  if (event.key !== "Enter") return;
  if (event.isComposing || event.keyCode === 229) return;
  const target = event.target;
  if (!(target instanceof HTMLElement)) return;
  const form = target.closest("form[data-form]");
  const name = form ? form.getAttribute("data-form") : null;
  if (!name || !Object.hasOwn(ENTER_SUBMITS, name)) return;
  event.preventDefault();
  note_pressed(target);
  ENTER_SUBMITS[name]();
}

// No form of the page submits natively: the page would reload and lose typed input.
export function on_submit(event) {
  event.preventDefault();
}

// Attaches the listeners to the root element, once; the last sends focus that lands
// behind an open dialog back into it.
export function attach_listeners(root) {
  root.addEventListener("click", on_click);
  root.addEventListener("input", on_input);
  root.addEventListener("keydown", on_key);
  root.addEventListener("submit", on_submit);
  root.addEventListener("focusin", (event) => keep_focus_inside(root, event));
}
