// Where the focus goes when the control that held it can no longer hold it: a drawing
// removed it or disabled it (a button disabled while its command runs, an action whose
// outcome redraws the view), or a dialog closed whose opener is gone. The focus goes
// back to that control as soon as it can take the focus again (or to the control drawn
// in its place, doing the same, where a drawing replaced it while its command ran);
// where it is gone, or stays disabled once no command is in flight, to the view's
// title (the screen heading, which the frames make focusable), or the view's first
// control. It never stays on the body, where the next Tab would start from wherever
// the page was pressed.
import { commands_in_flight } from "./bridge.js";

// The control the focus is to go back to once it can take it again, or null; and
// for one that a drawing took away while its command ran (a panel that shows no button
// while it reads), the marks by which its successor is found once it is drawn again.
let waiting_control = null;
let waiting_marks = null;

// A selector for the control doing what `control` did (its action), or null for one
// without an action. A way to another view names no successor: the view it leads to
// has its own title.
function marks_of(control) {
  const action = control?.getAttribute?.("data-action");
  return action ? `[data-action="${CSS.escape(action)}"]` : null;
}

// The control of `root`, outside the dialogs, doing what `selector` names, or null.
function successor(root, selector) {
  if (!selector) return null;
  const found = [...root.querySelectorAll(selector)].find((control) => !control.closest(".modal"));
  return found ?? null;
}

// True when `control` can take the focus now.
export function can_take_focus(control) {
  if (!control || !control.isConnected || typeof control.focus !== "function") return false;
  if (control === control.ownerDocument.body || control.disabled) return false;
  return !(typeof control.closest === "function" && control.closest("[inert]"));
}

// True when the document's focus is on nothing a person works with.
function focus_lost(doc) {
  const active = doc.activeElement;
  return !active || active === doc.body || !can_take_focus(active);
}

// Where the focus starts in the view of `root`: in the main shell its title, else its
// first control; on the lock screens and the initial-staff screen (the reduced frame,
// each a single small form) its first control, the field the person types into next,
// else its title.
function title_or_first_control(root) {
  const main = root.querySelector("main");
  const title = root.querySelector("#screen-title");
  const first = [...(main?.querySelectorAll("button, input, select, textarea, [href]") ?? [])].find(can_take_focus);
  const usable_title = title && title.hasAttribute("tabindex") && can_take_focus(title) ? title : null;
  const reduced = main?.classList.contains("auth-content") ?? false;
  return (reduced ? (first ?? usable_title) : (usable_title ?? first)) ?? null;
}

// True when `element` stands wholly in the window (within a pixel: layout lands on
// fractions).
function in_window(element) {
  const view = element.ownerDocument.defaultView;
  if (!view || typeof element.getBoundingClientRect !== "function") return true;
  const rect = element.getBoundingClientRect();
  return rect.top > -1 && rect.bottom < view.innerHeight + 1;
}

// Focuses `target` without the engine's own scrolling, then, where it stands out of the
// window, brings it into view by the least move: the focus is never on something the
// person cannot see.
function focus_in_view(target) {
  target.focus({ preventScroll: true });
  if (!in_window(target) && typeof target.scrollIntoView === "function") target.scrollIntoView({ block: "nearest" });
}

// Moves the focus to the view's title (or first control) of `root`, brought into view.
export function focus_view_start(root) {
  const target = title_or_first_control(root);
  if (target) focus_in_view(target);
}

// Gives the focus to the first field of `form` that the next entry needs (the first
// empty one; a field the form starts filled in, a date or a staff member carried over,
// is passed), else its first field, brought into view.
export function focus_first_needed_field(form) {
  if (!form) return;
  const fields = [...form.querySelectorAll("input, select, textarea")].filter(can_take_focus);
  const target = fields.find((field) => field.value === "" || (field.localName === "select" && field.value === "0")) ?? fields[0];
  if (target) focus_in_view(target);
}

// Sends the focus back to `control`: at once when it can take it; later, once it is
// enabled again, while it stands disabled and a command is still in flight; else to the
// view's title of `root`.
export function return_focus_to(root, control) {
  waiting_control = null;
  const marks = control && !control.isConnected ? (marks_of(control) ?? waiting_marks) : null;
  waiting_marks = null;
  const target = control && !control.isConnected ? successor(root, marks) : control;
  if (can_take_focus(target)) {
    target.focus({ preventScroll: true });
    return;
  }
  if (control && commands_in_flight() > 0 && (control.isConnected || marks)) {
    waiting_control = control;
    waiting_marks = marks;
    return;
  }
  focus_view_start(root);
}

// After a drawing with no dialog open: `focused_before` held the focus before it. When
// the drawing took the focus from it, or a control still waits for it, the focus goes
// back as `return_focus_to` says. A person who put the focus elsewhere meanwhile keeps it.
export function settle_lost_focus(root, focused_before) {
  const doc = root.ownerDocument;
  if (!focus_lost(doc)) {
    waiting_control = null;
    waiting_marks = null;
    return;
  }
  // An engine may still name a control disabled by the drawing as the focused one.
  const active = doc.activeElement;
  const taken = Boolean(focused_before) && focused_before !== doc.body && (focused_before !== active || !can_take_focus(active));
  const control = taken ? focused_before : waiting_control;
  if (control) return_focus_to(root, control);
}
