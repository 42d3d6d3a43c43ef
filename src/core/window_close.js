// The window's close, asked first while unsaved input exists. The shell does not close
// the window on the person's close request by itself: it calls `may_close_window` in the
// page (exposed on the window, see below) and closes only when the answer is true. With
// unsaved input on a screen that shows dialogs, the page opens the unsaved-input dialog
// in its closing form, over any dialog open then, and answers once the person chose:
// "終了する" closes, "入力を続ける" (or anything else that ends the dialog: a lock, a move
// to another view) keeps the window and gives the interrupted dialog back as it was. Without unsaved input the answer is true at once, and the window closes as
// before. The page never closes the window on its own: it only answers the shell.
import { open_dialog_over } from "./dialogs.js";
import { page } from "./page.js";
import { render_app } from "./render.js";

// The answer still owed to the shell's question, or null.
let owed = null;

// True while the current screen draws dialogs (the main shell and the initial-staff
// screen); the start-up, password and unlock screens draw none.
function screen_shows_dialogs(state) {
  return !state.auth.loading && state.auth.passwordConfigured && state.auth.authenticated;
}

// Answers whether the window may close now: a promise of true or false.
export function may_close_window() {
  const state = page.state;
  if (!state || !state.dirty || !screen_shows_dialogs(state)) return Promise.resolve(true);
  if (owed) return owed.promise;
  // The question stands over the dialog it interrupts, which "入力を続ける" gives back.
  open_dialog_over(state, { type: "unsaved", nextView: null, closing: true, ended: () => answer(false) });
  let resolve;
  const promise = new Promise((done) => {
    resolve = done;
  });
  owed = { promise, resolve };
  render_app();
  return promise;
}

// Gives the owed answer, once.
function answer(may_close) {
  if (!owed) return;
  const { resolve } = owed;
  owed = null;
  resolve(may_close);
}

// "終了する" of the closing dialog: the window may close; the input is given up.
export function close_window_without_save() {
  const state = page.state;
  if (state.dialog.type !== "unsaved" || !state.dialog.closing) return;
  answer(true);
}

// The shell finds the question here; the page's own origin is the only one it asks.
export function expose_close_question(view) {
  if (view) view.torvanelis_may_close = may_close_window;
}

// Drops an owed answer without giving it (tests start afresh).
export function forget_close_question() {
  owed = null;
}
