// The page's one drawing routine. It chooses the screen from the state alone (start-up,
// password setup, unlock, initial staff, or the main shell with the current view),
// builds it as one text and replaces the root element's whole content with it.
import { render_auth_frame, render_shell } from "./frames.js";
import { needs_initial_staff, render_initial_staff_screen } from "./initial_staff_screen.js";
import {
  render_password_setup_screen,
  render_startup_screen,
  render_unlock_screen,
} from "./lock_screens.js";
import { page } from "./page.js";
import { render_current_view } from "./view_switch.js";

// The screen for `state`: its markup, and whether the window scrolls back to the top
// (the main shell and the initial-staff screen do, so each drawing shows the toast).
export function render_screen(state) {
  if (state.auth.loading) return { html: render_auth_frame(state, render_startup_screen()), scroll: false };
  if (!state.auth.passwordConfigured) {
    return { html: render_auth_frame(state, render_password_setup_screen(state)), scroll: false };
  }
  if (!state.auth.authenticated) {
    return { html: render_auth_frame(state, render_unlock_screen(state)), scroll: false };
  }
  if (needs_initial_staff(state)) {
    return { html: render_auth_frame(state, render_initial_staff_screen(state)), scroll: true };
  }
  return { html: render_shell(state, render_current_view(state)), scroll: true };
}

// Draws the page from its state. Called by every flow after it changed the state.
export function render_app() {
  const { root, state } = page;
  if (!root || !state) return;
  const { html, scroll } = render_screen(state);
  root.innerHTML = html;
  if (scroll && typeof globalThis.window?.scrollTo === "function") globalThis.window.scrollTo(0, 0);
}
