// The page's one drawing routine. It chooses the screen from the state alone (start-up,
// password setup, unlock, initial staff, or the main shell with the current view),
// builds it as one text and applies it to the root element in place (draw_in_place.js).
// Drawings are coalesced: any number of requests in one task give one drawing in the
// next animation frame, and a flow that must see the page drawn awaits the promise.
import { keep_focus_clear_of_save_bar } from "./clear_of_save_bar.js";
import { settle_dialog_focus } from "./dialog_focus.js";
import { draw_in_place, box_to_reveal } from "./draw_in_place.js";
import { render_auth_frame, render_shell } from "./frames.js";
import { needs_initial_staff, render_initial_staff_screen } from "../screens/initial_staff_screen.js";
import {
  focus_unlock_field,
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
    return { html: render_auth_frame(state, render_unlock_screen(state)), screen: "unlock", scroll: false };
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

// The screen drawn last, the pending drawing's promise, and which box that drawing is
// to bring into view: none (false), the first of the dialog or the page (true), or the
// one a selector names.
let drawn_screen = null;
let pending = null;
let reveal_pending = false;

// The box the pending drawing is to bring into view, once drawn: the named one where
// the action said which and it is there, else the first (box_to_reveal). `named` tells
// a box of the action's own: it stands where it stands, so the window is not sent to
// the top for it first.
function outcome_box(root) {
  if (!reveal_pending || typeof root.querySelector !== "function") return { box: null, named: false };
  const named = typeof reveal_pending === "string" ? root.querySelector(reveal_pending) : null;
  return named ? { box: named, named: true } : { box: box_to_reveal(root), named: false };
}

// The top of the window's part that a form's sticky save bar leaves free: the bar covers
// the bottom of the window while its form is on screen, so a box under it is not in view.
function free_bottom(box, height) {
  const bar = box.closest(".form-actions") ? null : box.ownerDocument?.querySelector?.(".form-actions");
  return bar ? Math.min(height, bar.getBoundingClientRect().top) : height;
}

// True when `box` lies wholly in the window once the page is scrolled to its top: an
// outcome near the top is then shown with the page's top, where the notices stand (and
// moved up from there only as far as the save bar asks).
function fits_from_top(box) {
  const view = globalThis.window;
  return box.getBoundingClientRect().bottom + (view?.scrollY ?? 0) < (view?.innerHeight ?? 0) + 1;
}

// Scrolls `box` into view when any part of it lies outside the viewport or under the save
// bar; focus stays where it is. Inside a dialog only the dialog's own scrolling moves.
function bring_into_view(box) {
  const view = globalThis.window;
  const rect = box.getBoundingClientRect();
  const height = view?.innerHeight ?? 0;
  const dialog = box.closest(".modal");
  const frame = dialog ? dialog.getBoundingClientRect() : { top: 0, bottom: free_bottom(box, height) };
  // Scrolling lands on fractions of a pixel: within one the box is in view.
  if (rect.top > frame.top - 1 && rect.bottom < frame.bottom + 1) return;
  if (dialog) dialog.scrollTop += rect.top - frame.top;
  else if (typeof view?.scrollBy === "function") {
    // The least move that shows the box whole, or its top where it is taller than the
    // free part of the window.
    const below = rect.bottom - frame.bottom;
    view.scrollBy(0, rect.top < frame.top || below > rect.top - frame.top ? rect.top - frame.top : below);
  } else if (typeof box.scrollIntoView === "function") box.scrollIntoView({ block: "nearest" });
}

// Draws the page from its state now.
function draw_now() {
  const { root, state } = page;
  if (!root || !state) return;
  const { html, screen, scroll } = render_screen(state);
  const doc = globalThis.document;
  const focused = doc?.activeElement ?? null;
  const alert = draw_in_place(root, html);
  const moved = screen !== drawn_screen;
  drawn_screen = screen;
  const outcome = outcome_box(root);
  const to_top = alert && (!outcome.named || fits_from_top(outcome.box));
  if (scroll && (moved || to_top) && typeof globalThis.window?.scrollTo === "function") {
    globalThis.window.scrollTo(0, 0);
  }
  sync_row_windows(root);
  keep_focus_clear_of_save_bar(root.ownerDocument);
  if (typeof root.firstElementChild === "object") settle_dialog_focus(root, state.dialog, focused);
  if (screen === "unlock" && typeof root.querySelector === "function") focus_unlock_field(root);
  if (reveal_pending) {
    reveal_pending = false;
    if (outcome.box) bring_into_view(outcome.box);
  }
}

// Asks for a drawing of the page from its state; called by every flow after it changed
// the state. With `reveal` the drawing brings the box of the action's outcome into view,
// also when the box was there already with the same text: a press that ends in a box
// always shows it. `reveal: true` means the first error or message box of the dialog or
// the page (where a view shows its outcomes above what they concern); a view with an
// outcome box of its own further down names it by a selector, so that an older box above
// it is not the one shown. Resolves once the page is drawn.
export function render_app({ reveal = false } = {}) {
  if (typeof reveal === "string" || (reveal && !reveal_pending)) reveal_pending = reveal;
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
