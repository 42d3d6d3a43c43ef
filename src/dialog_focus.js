// Dialogs hold the keyboard. When one opens, focus moves to its first control; Tab and
// Shift+Tab go round inside it (the shell behind is inert while it is open, see
// frames.js); when it closes, focus goes back to the control that opened it, where that
// control still stands. A dialog that opens after a reply (the double-entry question
// after its check) finds the focus on nothing, since its button was disabled while the
// check ran: its opener is then the control that had the focus last. Escape and the
// backdrop still close nothing.

// What a control inside a dialog can take focus on.
const FOCUSABLE = "button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], summary, [tabindex]:not([tabindex='-1'])";

// The dialog shown last, the control focused before it opened, and whether one is shown.
let shown_dialog = null;
let opener = null;

// The control outside the dialogs that had the focus last, per document, while nothing
// else took it: a press on no control (the page's background) forgets it.
const last_focused = new WeakMap();

// Follows the focus of `doc`, once per document.
function follow_focus(doc) {
  if (last_focused.has(doc) || typeof doc.addEventListener !== "function") return;
  last_focused.set(doc, null);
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

// Moves focus to the first control of `modal` (or the dialog itself without one)
// without scrolling: a dialog taller than the window still opens at its top, where
// its heading and text stand, even when its first control is its last line.
function focus_first(modal) {
  const first = focusable_in(modal)[0];
  if (first) first.focus({ preventScroll: true });
  else {
    modal.setAttribute("tabindex", "-1");
    modal.focus({ preventScroll: true });
  }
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
    if (dialog !== shown_dialog) {
      if (shown_dialog === null) opener = opener_of(doc, focused_before);
      shown_dialog = dialog;
      focus_first(modal);
    } else if (!modal.contains(doc.activeElement)) {
      focus_first(modal);
    }
    return;
  }
  if (shown_dialog !== null) {
    shown_dialog = null;
    const back = opener;
    opener = null;
    if (back && back.isConnected && !back.closest("[inert]") && !back.disabled) back.focus({ preventScroll: true });
  }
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
  const inside = modal.contains(current);
  if (!inside || (event.shiftKey && current === first) || (!event.shiftKey && current === last)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
    return true;
  }
  return false;
}
