// The fixture of the page's tests that run flows: a page bound to a stand-in root, with
// a fresh state and a scripted bridge in place of the back end. No module of the page
// imports it; the tests do (`scripted_page` in a `beforeEach`, and
// `vi.unstubAllGlobals()` after each test).
import { vi } from "vitest";
import { bind_page } from "../core/page.js";
import { make_ui_state } from "../state/ui_state.js";

// A fresh state of `today`, unlocked: the lock state read, a password set and the page
// authenticated (no operator chosen).
export function unlocked_state(today = new Date(2024, 4, 10)) {
  const state = make_ui_state(today);
  Object.assign(state.auth, { loading: false, passwordConfigured: true, authenticated: true });
  return state;
}

// Binds a page whose bridge answers by script, and returns `state` (bound as the page's
// state), `sent` (every call, in order, as [command, args]), `sent_names()` (their
// command names), `answers` (the table passed, which a test may change as it goes),
// `pending` and `answer` (below).
//
// A command is answered by `answers[command]`: a function is called with the call's
// arguments and its return value (or promise) is the reply, what it throws the failure;
// any other value is the reply itself. A command without an entry is answered by
// `otherwise(command, args)` in the same way, and refused when there is none. With
// `held`, no command is answered by itself: each waits in `pending` as
// [command, args, resolve] until the test calls `answer(command, value)`, which
// answers the oldest waiting call of `command` (a rejected promise refuses it, as the
// bridge does with the back end's error value) and lets the page take it.
//
// `today` is the state's date; `unlocked` (the default) gives the unlocked state.
export function scripted_page({
  answers = {},
  otherwise = null,
  held = false,
  today = new Date(2024, 4, 10),
  unlocked = true,
} = {}) {
  const sent = [];
  const pending = [];
  const reply_to = async (command, args) => {
    if (Object.hasOwn(answers, command)) {
      const entry = answers[command];
      return typeof entry === "function" ? entry(args) : entry;
    }
    if (otherwise) return otherwise(command, args);
    throw new Error(`no scripted answer for ${command}`);
  };
  const invoke = (command, args) => {
    sent.push([command, args]);
    if (held) return new Promise((resolve) => pending.push([command, args, resolve]));
    return reply_to(command, args);
  };
  vi.stubGlobal("window", { scrollTo: () => {}, torvanelis: { invoke } });
  const state = unlocked ? unlocked_state(today) : make_ui_state(today);
  bind_page(document.createElement("main"), state);

  async function answer(command, value) {
    const index = pending.findIndex(([name]) => name === command);
    if (index < 0) throw new Error(`${command} was not sent`);
    const [[, , resolve]] = pending.splice(index, 1);
    resolve(value);
    await new Promise((done) => setTimeout(done, 0));
  }

  return { state, sent, sent_names: () => sent.map(([command]) => command), answers, pending, answer };
}
