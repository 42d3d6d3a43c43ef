// The page's one drawing routine. It chooses the screen from the state alone (start-up,
// password setup, unlock, initial staff, or the main shell with the current view),
// builds it as one text and applies it to the root element in place (draw_in_place.js).
// Drawings are coalesced: any number of requests in one task give one drawing in the
// next animation frame, and a flow that must see the page drawn awaits the promise.
import { keep_focus_clear_of_save_bar } from "./clear_of_save_bar.js";
import { open_modal, settle_dialog_focus } from "./dialog_focus.js";
import { draw_in_place } from "./draw_in_place.js";
import { render_auth_frame, render_shell } from "./frames.js";
import { needs_initial_staff, render_initial_staff_screen } from "../screens/initial_staff_screen.js";
import {
  focus_first_password_field,
  render_password_setup_screen,
  render_startup_screen,
  render_unlock_screen,
} from "../screens/lock_screens.js";
import { page } from "./page.js";
import { render_dialog } from "./dialogs.js";
import { sync_row_windows } from "./row_window.js";
import { view_renderer } from "./registries.js";

// The screen for `state`: its markup, its name (the main shell's names its view), and
// whether it goes to the top of the window when it is first shown or a notice or an
// error box appears (the main shell and the initial-staff screen do, so the toast shows).
export function render_screen(state) {
  if (state.auth.loading) {
    return { html: render_auth_frame(state, render_startup_screen()), screen: "startup", scroll: false };
  }
  if (!state.auth.passwordConfigured) {
    return { html: render_auth_frame(state, render_password_setup_screen(state)), screen: "setup", scroll: false };
  }
  if (!state.auth.authenticated) {
    // Over the lock screen only the window's close question is drawn, which shows
    // nothing of the records (window_close.js); the lock closed every other dialog.
    const question = state.dialog.type === "unsaved" && state.dialog.closing ? render_dialog(state) : "";
    return { html: render_auth_frame(state, render_unlock_screen(state), question), screen: "unlock", scroll: false };
  }
  if (needs_initial_staff(state)) {
    return {
      html: render_auth_frame(state, render_initial_staff_screen(state), render_dialog(state)),
      screen: "initial-staff",
      scroll: true,
    };
  }
  return { html: render_shell(state, view_renderer(state.view)(state)), screen: `shell:${state.view}`, scroll: true };
}

// The screen drawn last, the pending drawing's promise, the boxes the pending drawing
// is to bring into view (the selectors of an action's outcome boxes, in the order of
// shared/outcome_boxes.js; null for none), and the control pressed last.
let drawn_screen = null;
let pending = null;
let reveal_pending = null;
let pressed = null;

// Remembers `control` as the one the person pressed last (a button with an action, or
// the field Enter was pressed in): the reveal of its outcome keeps it in view.
export function note_pressed(control) {
  pressed = control ?? null;
}

// The pressed control as drawn now: the one pressed, or the control drawn in its place
// doing the same; null when there is none, or it stands in a sticky save bar (always in
// view while its form is) or a dialog.
function pressed_control(root) {
  let control = pressed;
  if (control && !control.isConnected) {
    const action = control.getAttribute?.("data-action");
    control = action ? root.querySelector(`[data-action="${CSS.escape(action)}"]`) : null;
  }
  if (!control || typeof control.closest !== "function") return null;
  return control.closest(".form-actions, .modal") ? null : control;
}

// The first of `selectors` that stands in `root`: in the open dialog first, then on
// the page outside the dialogs.
function outcome_box(root, selectors) {
  if (!selectors || typeof root.querySelector !== "function") return null;
  const layers = root.querySelectorAll(".modal");
  const dialog = layers.length > 0 ? layers[layers.length - 1] : null;
  for (const selector of selectors) {
    const inside = dialog?.querySelector(selector);
    if (inside) return inside;
  }
  for (const selector of selectors) {
    const found = [...root.querySelectorAll(selector)].find((box) => !box.closest(".modal"));
    if (found) return found;
  }
  return null;
}

// The top of the window's part that a form's sticky save bar leaves free: the bar covers
// the bottom of the window while its form is on screen, so a box under it is not in view.
function free_bottom(box, height) {
  const bar = box.closest(".form-actions") ? null : box.ownerDocument?.querySelector?.(".form-actions");
  return bar ? Math.min(height, bar.getBoundingClientRect().top) : height;
}

// What to show of `box` inside `frame` ({top, bottom}): the box together with the
// control `with_control` where both fit in the frame, else the box alone.
function shown_part(box, with_control, frame) {
  const rect = box.getBoundingClientRect();
  const target = { top: rect.top, bottom: rect.bottom };
  if (!with_control) return target;
  const other = with_control.getBoundingClientRect();
  const both = { top: Math.min(rect.top, other.top), bottom: Math.max(rect.bottom, other.bottom) };
  return both.bottom - both.top <= frame.bottom - frame.top ? both : target;
}

// How far to scroll so that `target` stands within `frame`: 0 when it does already
// (scrolling lands on fractions of a pixel: within one it is in view), else the least
// move that does it, or to its top where it is taller than the frame.
function least_move(target, frame) {
  if (target.top > frame.top - 1 && target.bottom < frame.bottom + 1) return 0;
  const taller = target.bottom - target.top > frame.bottom - frame.top;
  return target.top < frame.top || taller ? target.top - frame.top : target.bottom - frame.bottom;
}

// The control holding the focus inside `dialog`, or null (the dialog itself holding it
// is none: a dialog too tall for the window takes the focus at its top).
function focused_inside(dialog) {
  const active = dialog.ownerDocument?.activeElement;
  return active && active !== dialog && dialog.contains(active) ? active : null;
}

// Scrolls so that `box` stands whole in the window, above the save bar, and with it the
// control `with_control` where both fit (else the box alone, or its top where it is
// taller than the free part of the window): none when it is there already; to the
// page's top where it shows whole from there (an outcome near the top, the notice, is
// shown with the header it stands under); else the least move that does it. Focus stays
// where it is. Inside a dialog only the dialog's own scrolling moves, and the control
// kept with the box is the one focused in the dialog, so a box added above it (an error
// over a dialog's fields) never pushes the focus out of the part of the dialog shown.
function bring_into_view(box, with_control) {
  const view = globalThis.window;
  const height = view?.innerHeight ?? 0;
  const dialog = box.closest(".modal");
  if (dialog) {
    const outer = dialog.getBoundingClientRect();
    const top = outer.top + (dialog.clientTop ?? 0);
    const inner = { top, bottom: dialog.clientHeight ? top + dialog.clientHeight : outer.bottom };
    dialog.scrollTop += least_move(shown_part(box, focused_inside(dialog), inner), inner);
    return;
  }
  const frame = { top: 0, bottom: free_bottom(box, height) };
  const target = shown_part(box, with_control, frame);
  const move = least_move(target, frame);
  if (move === 0) return;
  const scrolled = view?.scrollY ?? 0;
  if (target.top + scrolled >= 0 && target.bottom + scrolled < frame.bottom + 1 && typeof view?.scrollTo === "function") {
    view.scrollTo(0, 0);
  } else if (typeof view?.scrollBy === "function") {
    view.scrollBy(0, move);
  } else if (typeof box.scrollIntoView === "function") box.scrollIntoView({ block: "nearest" });
}

// After the reveal: where it moved the button holding the focus out of the window (the
// box and the pressed button did not both fit; a dialog that closed gave the focus back
// to an opener far from the box), the focus goes to the box itself, without scrolling,
// so it is never on something the person cannot see: the next Enter does not press a
// button out of sight, and the next Tab goes on from what the person reads. A field
// keeps the focus wherever it stands: the person put it there to type (a press into it
// while the action ran), and taking it would lose their place and a composition. Outcome
// boxes take the focus for this (shared/outcome_boxes.js marks them focusable from
// script only).
function keep_focus_in_sight(box) {
  const doc = box.ownerDocument;
  const active = doc?.activeElement;
  if (!active || active.localName !== "button" || box.contains(active) || box.closest(".modal")) return;
  if (typeof active.closest === "function" && active.closest(".modal")) return;
  const rect = active.getBoundingClientRect();
  const height = doc.defaultView?.innerHeight ?? 0;
  if (rect.top > -1 && rect.bottom < height + 1) return;
  if (typeof box.focus === "function") box.focus({ preventScroll: true });
}

// Draws `box` anew where the drawing kept its node: a live region announces a node put
// in the page, not the same text drawn again, so a repeated outcome is told again. A box
// holding the focus keeps its node (the focus would be lost).
function renew(box, kept) {
  if (!kept.has(box) || box.contains(box.ownerDocument.activeElement)) return box;
  const fresh = box.cloneNode(true);
  box.replaceWith(fresh);
  return fresh;
}

// What runs after each drawing, in the order registered.
const after_drawing = [];

// Registers `listener` to run after each drawing of the page.
export function after_each_drawing(listener) {
  after_drawing.push(listener);
}

// Draws the page from its state now.
function draw_now() {
  const { root, state } = page;
  if (!root || !state) return;
  const { html, screen, scroll } = render_screen(state);
  const doc = globalThis.document;
  const focused = doc?.activeElement ?? null;
  const reveal = reveal_pending;
  reveal_pending = null;
  const kept = new Set(reveal && typeof root.querySelectorAll === "function" ? root.querySelectorAll("[data-outcome]") : []);
  const alert = draw_in_place(root, html);
  const moved = screen !== drawn_screen;
  drawn_screen = screen;
  const box = outcome_box(root, reveal);
  // An open dialog holds the page behind it where it stands: an outcome that lands there
  // meanwhile (a read pressed before the dialog opened) is drawn in its own box but not
  // brought into view, and no notice or error box sends the window to the top, so that
  // the dialog's opener is still where the person left it when the focus goes back to
  // it. Only the dialog's own boxes are brought into view, inside it.
  const held = typeof root.firstElementChild === "object" && open_modal(root) !== null;
  // A new screen shows from its top; so does a notice or an error box that appeared
  // without an action's outcome to bring into view (the toast stands at the top).
  if (scroll && (moved || (alert && !box && !held)) && typeof globalThis.window?.scrollTo === "function") {
    globalThis.window.scrollTo(0, 0);
  }
  sync_row_windows(root);
  keep_focus_clear_of_save_bar(root.ownerDocument);
  if (typeof root.firstElementChild === "object") settle_dialog_focus(root, state.dialog, focused);
  if ((screen === "unlock" || screen === "setup") && typeof root.querySelector === "function") {
    focus_first_password_field(root);
  }
  if (box) {
    const shown = renew(box, kept);
    if (!held || shown.closest(".modal")) {
      bring_into_view(shown, pressed_control(root));
      keep_focus_in_sight(shown);
    }
  }
  for (const listener of after_drawing) listener();
}

// Asks for a drawing of the page from its state; called by every flow after it changed
// the state. With `reveal`, the selectors of the boxes an action's outcome is drawn in
// (shared/outcome_boxes.js), the drawing brings the first of them that stands into view,
// also when it was there already with the same text: a press that ends in a box always
// shows it, but while a dialog is open only a box inside the dialog, the page behind
// staying where it is. Resolves once the page is drawn.
export function render_app({ reveal = null } = {}) {
  if (Array.isArray(reveal) && reveal.length > 0) reveal_pending = reveal;
  if (pending === null) {
    pending = new Promise((resolve) => {
      const run = () => {
        pending = null;
        try {
          draw_now();
        } finally {
          resolve();
        }
      };
      const frame = globalThis.requestAnimationFrame;
      if (typeof frame === "function") frame(run);
      else setTimeout(run, 0);
    });
  }
  return pending;
}
