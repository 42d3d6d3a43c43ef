// The idle timer: while the page is unlocked, a period without any click, input or key
// press inside the page locks it. Every such event restarts the one pending timeout.
// What the timer runs when it fires is handed to it by the start-up wiring (boot.js).
import { page } from "./page.js";

// The largest delay a browser timer takes. A longer one would fire at once, so every
// timer of the page is capped at it.
export const MAX_TIMER_DELAY_MS = 2147483647;

// `ms` within what a timer takes: at least 0, at most MAX_TIMER_DELAY_MS.
export function capped_delay(ms) {
  return Math.min(Math.max(0, ms), MAX_TIMER_DELAY_MS);
}

// The lock reason of an idle lock, shown on the unlock screen.
export const IDLE_LOCK_TEXT = "一定時間操作がなかったためロックしました。";

// The pending idle timeout, or null; and what it runs when it fires.
let auto_lock_timer = null;
let on_idle = () => {};

// True from the start of a lock until the unlock: the page still counts as unlocked
// while the back end is told of the lock, and activity in that time must not arm a
// timer that would lock the unlock screen once more.
let stopped_for_lock = false;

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

// Stops the timer as a lock starts; nothing arms it again until the unlock.
export function stop_auto_lock_timer_for_lock() {
  stopped_for_lock = true;
  cancel_auto_lock_timer();
}

// Lets the timer be armed again: the page was unlocked.
export function allow_auto_lock_timer_after_unlock() {
  stopped_for_lock = false;
}

// Starts the idle timeout again from now with the minutes the page holds; none while
// locked or a lock is under way, nor for minutes that arm no timer.
export function restart_auto_lock_timer() {
  cancel_auto_lock_timer();
  const { auth } = page.state;
  if (!auth.authenticated || stopped_for_lock) return;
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
