// The delay of the idle timer: only a whole number of minutes above 0 arms it, and no
// delay is longer than a browser timer takes, so no stored value can lock the page the
// moment it is unlocked.
import { describe, expect, it } from "vitest";
import { idle_delay_ms } from "./idle_timer.js";
import { MAX_TIMER_DELAY_MS, capped_delay } from "./timer_delay.js";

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
