// The window's close, asked first while typed text is held. The shell does not close
// the window on the person's close request by itself: it calls `may_close_window` in
// the page (exposed on the window, see below) and closes only when the answer is true.
// With unsaved input, unlocked or locked, the page opens the unsaved-input dialog in its
// closing form, over any dialog open then (over the lock screen it stands alone and
// shows nothing of the records), and answers once the person chose: "終了する" closes,
// "入力を続ける" (or anything else that ends the dialog: a lock, a move to another view)
// keeps the window and gives the interrupted dialog back as it was. The question stands
// only while its reason does: when a save under way completes and nothing is unsaved
// any more, the window closes as the person asked; a failed save leaves the question
// standing. Without unsaved input the answer is true at once. The page never closes
// the window on its own: it only answers the shell.
import { give_back_covered_dialog, close_dialog, open_dialog_over } from "./dialogs.js";
import { page } from "./page.js";
import { after_each_drawing, render_app } from "./render.js";

// The answer still owed to the shell's question, with the question's dialog record, or
// null.
let owed = null;

// True while the page has a screen that can show the question: every screen but the
// start-up screen (which holds no input) and the password setup (which holds none
// either: no form of the records exists before the first password).
function screen_can_ask(state) {
  return !state.auth.loading && state.auth.passwordConfigured;
}

// Answers whether the window may close now: a promise of true or false.
export function may_close_window() {
  const state = page.state;
  if (!state || !state.dirty || !screen_can_ask(state)) return Promise.resolve(true);
  if (owed) return owed.promise;
  // The question stands over the dialog it interrupts, which "入力を続ける" gives back.
  open_dialog_over(state, { type: "unsaved", nextView: null, closing: true, ended: () => answer(false) });
  let resolve;
  const promise = new Promise((done) => {
    resolve = done;
  });
  owed = { promise, resolve, question: state.dialog };
  render_app();
  return promise;
}

// After each drawing: when the question stands and nothing is unsaved any more (the save
// it waited on has completed), the window may close, and the question goes.
after_each_drawing(() => {
  const state = page.state;
  if (!owed || !state || state.dirty) return;
  const { question } = owed;
  answer(true);
  if (state.dialog === question && !give_back_covered_dialog(state)) close_dialog(state);
  render_app();
});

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
