// The delay of the idle timer: only a whole number of minutes above 0 arms it, and no
// delay is longer than a browser timer takes, so no stored value can lock the page the
// moment it is unlocked.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  MAX_TIMER_DELAY_MS,
  allow_auto_lock_timer_after_unlock,
  cancel_auto_lock_timer,
  capped_delay,
  idle_delay_ms,
  note_user_activity,
  set_idle_action,
  stop_auto_lock_timer_for_lock,
} from "./idle_timer.js";
import { bind_page } from "./page.js";

describe("idle_delay_ms", () => {
  it.each([
    [5, 300000],
    [15, 900000],
    [60, 3600000],
    [0, null],
    [-5, null],
    [2.5, null],
    [Number.NaN, null],
    ["15", null],
    [null, null],
    [100000, MAX_TIMER_DELAY_MS],
    [Number.MAX_SAFE_INTEGER, MAX_TIMER_DELAY_MS],
  ])("%s minutes -> %s", (minutes, delay) => {
    expect(idle_delay_ms(minutes)).toBe(delay);
  });

  it("caps any delay into what a timer takes", () => {
    expect(capped_delay(-1)).toBe(0);
    expect(capped_delay(30000)).toBe(30000);
    expect(capped_delay(1e12)).toBe(MAX_TIMER_DELAY_MS);
  });
});

// A lock under way: the page still counts as unlocked until lock_app answers, and
// nothing the person does then may arm a timer that locks the unlock screen again.
describe("the idle timer and a lock", () => {
  afterEach(() => {
    cancel_auto_lock_timer();
    allow_auto_lock_timer_after_unlock();
    vi.useRealTimers();
  });

  it("stays stopped from the start of a lock until the unlock, and runs again after it", () => {
    vi.useFakeTimers();
    const idle = vi.fn();
    set_idle_action(idle);
    bind_page(null, { auth: { authenticated: true, autoLockMinutes: 5 } });
    note_user_activity();
    stop_auto_lock_timer_for_lock();
    note_user_activity();
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(idle).not.toHaveBeenCalled();

    allow_auto_lock_timer_after_unlock();
    note_user_activity();
    vi.advanceTimersByTime(5 * 60 * 1000);
    expect(idle).toHaveBeenCalledTimes(1);
  });
});
