// The idle timer: while the page is unlocked, a period without any click, input or key
// press inside the page locks it. Every such event restarts the one pending timeout.
// What the timer runs when it fires is handed to it by the start-up wiring (boot.js).
import { page } from "./page.js";
import { MAX_TIMER_DELAY_MS } from "./timer_delay.js";

// The lock reason of an idle lock, shown on the unlock screen.
export const IDLE_LOCK_TEXT = "一定時間操作がなかったためロックしました。";

// The pending idle timeout, or null; and what it runs when it fires.
let auto_lock_timer = null;
let on_idle = () => {};

// Sets what the timer runs when the page was idle long enough: `run(reason)` with the
// idle text as reason.
export function set_idle_action(run) {
  on_idle = run;
}

// The delay of the idle timer for `minutes`, or null for no timer. Only a whole number
// of minutes above 0 arms it (0 means never), and the delay is capped at what a browser
// timer takes: a negative or huge value would otherwise fire at once and lock the page
// right after every unlock.
export function idle_delay_ms(minutes) {
  if (!Number.isInteger(minutes) || minutes <= 0) return null;
  return Math.min(minutes * 60 * 1000, MAX_TIMER_DELAY_MS);
}

// Cancels the pending idle timeout, if any.
export function cancel_auto_lock_timer() {
  if (auto_lock_timer !== null) clearTimeout(auto_lock_timer);
  auto_lock_timer = null;
}

// Starts the idle timeout again from now with the minutes the page holds; none while
// locked or for minutes that arm no timer.
export function restart_auto_lock_timer() {
  cancel_auto_lock_timer();
  const { auth } = page.state;
  if (!auth.authenticated) return;
  const delay = idle_delay_ms(auth.autoLockMinutes);
  if (delay === null) return;
  auto_lock_timer = setTimeout(() => {
    auto_lock_timer = null;
    on_idle(IDLE_LOCK_TEXT);
  }, delay);
}

// The first step of every listener: activity restarts the timer while unlocked.
export function note_user_activity() {
  if (page.state.auth.authenticated) restart_auto_lock_timer();
}
