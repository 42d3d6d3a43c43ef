// Dialogs hold the keyboard. When one opens, focus moves to its first control (or to
// the dialog itself when that control lies below the part of the dialog in view); Tab
// and Shift+Tab go round inside it (the shell behind is inert while it is open, see
// frames.js); the keys that scroll move nothing behind it, nor does an outcome that lands
// meanwhile (render.js); when it closes, focus goes back to the control that opened it,
// where the page behind kept it, or where that control is gone, to the view's title
// (focus_return.js). A dialog that opens after a reply (the double-entry question after
// its check) finds the focus on nothing, since its button was disabled while the check
// ran: its opener is then the control that had the focus last. A dialog opened over
// another (the close question) gives the focus back to the control of the one below
// when it ends. Escape and the backdrop still close nothing.
import { return_focus_to, settle_lost_focus } from "./focus_return.js";

// What a control inside a dialog can take focus on.
const FOCUSABLE = "button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], summary, [tabindex]:not([tabindex='-1'])";

// The dialog shown last and the control focused before it opened; and for each dialog
// it stands over, bottom first, that dialog, its opener and its control that had the
// focus when it was covered.
let shown_dialog = null;
let opener = null;
let covered = [];

// The control outside the dialogs that had the focus last, per document, while nothing
// else took it: a press on no control (the page's background) forgets it.
const last_focused = new WeakMap();

// Follows the focus of `doc`, and holds the keys that scroll while a dialog is open,
// once per document (a key pressed with the focus on the body reaches the document only).
function follow_focus(doc) {
  if (last_focused.has(doc) || typeof doc.addEventListener !== "function") return;
  last_focused.set(doc, null);
  doc.addEventListener("keydown", (event) => hold_scroll_keys(doc, event));
  doc.addEventListener("focusin", (event) => {
    const target = event.target;
    if (typeof target?.closest === "function" && !target.closest(".modal")) last_focused.set(doc, target);
  });
  doc.addEventListener("pointerdown", (event) => {
    const target = event.target;
    if (typeof target?.closest !== "function" || !target.closest(FOCUSABLE)) last_focused.set(doc, null);
  });
}

// The control a dialog opening now was opened from: the focused one, else the one that
// had the focus last where it still stands.
function opener_of(doc, focused_before) {
  if (focused_before && focused_before !== doc.body) return focused_before;
  const last = last_focused.get(doc) ?? null;
  return last && last.isConnected ? last : null;
}

// The open dialog box in `root`: the dialog layer is the last element of the frame.
export function open_modal(root) {
  const layer = root.firstElementChild?.lastElementChild;
  return layer && layer.classList.contains("modal-backdrop") ? layer.querySelector('[role="dialog"]') : null;
}

// The controls of `modal` that Tab reaches, in order.
function focusable_in(modal) {
  return [...modal.querySelectorAll(FOCUSABLE)];
}

// True when `control` stands wholly in the part of `modal` that the window shows.
function in_view_inside(modal, control) {
  const box = modal.getBoundingClientRect();
  const rect = control.getBoundingClientRect();
  const height = modal.ownerDocument.defaultView?.innerHeight ?? box.bottom;
  // Within a pixel: layout lands on fractions.
  return rect.top > box.top - 1 && rect.bottom < Math.min(box.bottom, height) + 1;
}

// Moves focus to the first control of `modal` without scrolling: a dialog taller than
// the window still opens at its top, where its heading and text stand. When that
// control is out of view there (its last line, say), or the dialog has none, the
// dialog itself takes the focus (its markup makes it focusable), so the focus is where
// the person looks; the next Tab goes to the first control.
function focus_first(modal) {
  const first = focusable_in(modal)[0];
  if (first && in_view_inside(modal, first)) first.focus({ preventScroll: true });
  else modal.focus({ preventScroll: true });
}

// The wheel over an open dialog's layer never scrolls the page behind it: over the
// backdrop it moves nothing, over the dialog only what scrolls inside it (the dialog
// itself when it is taller than the window, a text area), which the style sheet keeps
// from passing the wheel on at its ends. The listener sits on the layer only, so the
// page's own scrolling keeps its passive listeners while no dialog is open.
const wheel_held = new WeakSet();

// True when `element` scrolls vertically, with room to do so.
function scrolls(element) {
  if (element.scrollHeight <= element.clientHeight) return false;
  const overflow = element.ownerDocument.defaultView?.getComputedStyle(element).overflowY ?? "visible";
  return overflow === "auto" || overflow === "scroll";
}

// The keys that scroll a page: with a dialog open none of them moves the page behind
// it. The dialog's own controls keep the keys they use (a text area all of them, a
// text field its caret keys and the space, a button its space); any other press of
// these keys scrolls the dialog itself where it is taller than the window.
const SCROLL_KEYS = new Set(["PageDown", "PageUp", "End", "Home", " ", "ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight"]);
const FIELD_KEYS = new Set(["End", "Home", " ", "ArrowLeft", "ArrowRight"]);
const CHOICE_TYPES = new Set(["checkbox", "radio"]);
const PRESS_TYPES = new Set(["button", "submit", "reset"]);

// True when `control`, inside the dialog, does something of its own with `key`.
function control_uses_key(control, key) {
  if (!(control instanceof Element)) return false;
  if (control.isContentEditable) return true;
  const tag = control.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag === "INPUT") {
    const type = (control.getAttribute("type") ?? "text").toLowerCase();
    if (CHOICE_TYPES.has(type)) return key === " " || key.startsWith("Arrow");
    if (PRESS_TYPES.has(type)) return key === " ";
    return FIELD_KEYS.has(key);
  }
  if (tag === "BUTTON" || tag === "SUMMARY") return key === " ";
  return false;
}

// How far `key` scrolls `modal`: a line for the arrows, most of a page for PageUp,
// PageDown and the space, the whole way for Home and End.
function scroll_by_key(modal, key, shift) {
  const page = Math.max(modal.clientHeight * 0.875, 40);
  const steps = { ArrowDown: 40, ArrowUp: -40, PageDown: page, PageUp: -page, " ": shift ? -page : page };
  if (key === "Home") modal.scrollTop = 0;
  else if (key === "End") modal.scrollTop = modal.scrollHeight;
  else if (Object.hasOwn(steps, key)) modal.scrollTop += steps[key];
}

// Keeps the keys that scroll from moving the page behind the open dialog of `doc`.
function hold_scroll_keys(doc, event) {
  if (event.defaultPrevented || !SCROLL_KEYS.has(event.key) || event.altKey || event.ctrlKey || event.metaKey) return;
  const layers = doc.querySelectorAll(".modal-backdrop");
  const modal = layers.length > 0 ? layers[layers.length - 1].querySelector('[role="dialog"]') : null;
  if (!modal) return;
  const target = event.target;
  if (modal.contains(target) && control_uses_key(target, event.key)) return;
  event.preventDefault();
  if (modal.scrollHeight > modal.clientHeight) scroll_by_key(modal, event.key, event.shiftKey);
}

// Holds the wheel inside the dialog layer `layer`, once per layer.
function hold_wheel(layer) {
  if (!layer || wheel_held.has(layer) || typeof layer.addEventListener !== "function") return;
  wheel_held.add(layer);
  layer.addEventListener(
    "wheel",
    (event) => {
      const modal = layer.querySelector('[role="dialog"]');
      for (let node = event.target; node instanceof Element && modal?.contains(node); node = node.parentElement) {
        if (scrolls(node)) return;
      }
      event.preventDefault();
    },
    { passive: false },
  );
}

// After a drawing: `dialog` is the state's dialog record (a new record is a newly opened
// dialog) and `focused_before` the element that had focus before the drawing.
export function settle_dialog_focus(root, dialog, focused_before) {
  const modal = open_modal(root);
  const doc = root.ownerDocument;
  follow_focus(doc);
  if (modal) {
    hold_wheel(modal.closest(".modal-backdrop"));
    if (dialog !== shown_dialog) show_dialog(doc, modal, dialog, focused_before);
    else if (!modal.contains(doc.activeElement)) focus_first(modal);
    return;
  }
  if (shown_dialog !== null) {
    // The opener of the bottom dialog: the one the whole stack was opened from.
    const back = covered.length > 0 ? covered[0].opener : opener;
    shown_dialog = null;
    opener = null;
    covered = [];
    return_focus_to(root, back);
    return;
  }
  settle_lost_focus(root, focused_before);
}

// The focus for `dialog`, newly shown in `modal`: opened over the dialog shown so far,
// that one's focus is kept for its return; the dialog given back gets its own focus
// back; any other takes the focus on its first control.
function show_dialog(doc, modal, dialog, focused_before) {
  const returning = covered.length > 0 && covered[covered.length - 1].dialog === dialog ? covered.pop() : null;
  if (returning) {
    shown_dialog = dialog;
    opener = returning.opener;
    const back = returning.focused;
    if (back && back.isConnected && modal.contains(back) && !back.disabled) back.focus({ preventScroll: true });
    else focus_first(modal);
    return;
  }
  if (shown_dialog === null) {
    opener = opener_of(doc, focused_before);
    covered = [];
  } else if (dialog.under === shown_dialog) {
    covered.push({ dialog: shown_dialog, opener, focused: focused_before });
    opener = null;
  } else {
    // Replaced: the dialogs it stands over, if any, are those still covered.
    const below = new Set();
    for (let record = dialog.under; record; record = record.under) below.add(record);
    covered = covered.filter((entry) => below.has(entry.dialog));
  }
  shown_dialog = dialog;
  focus_first(modal);
}

// Sends focus that lands behind the open dialog of `root` (a click on the backdrop
// leaves it on the body, and the next Tab starts from there) back into the dialog.
export function keep_focus_inside(root, event) {
  const modal = open_modal(root);
  if (modal && event.target instanceof Node && !modal.contains(event.target)) focus_first(modal);
}

// Keeps Tab inside the open dialog of `root`: from its last control Tab goes to the
// first, from its first Shift+Tab goes to the last, and from outside it, into it.
// Returns true when it moved the focus itself.
export function keep_tab_inside(root, event) {
  const modal = open_modal(root);
  if (!modal) return false;
  const controls = focusable_in(modal);
  if (controls.length === 0) {
    event.preventDefault();
    return true;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const current = root.ownerDocument.activeElement;
  // The dialog itself holding the focus counts as standing before its first control.
  const inside = modal.contains(current) && current !== modal;
  if (!inside || (event.shiftKey && current === first) || (!event.shiftKey && current === last)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
    return true;
  }
  return false;
}
