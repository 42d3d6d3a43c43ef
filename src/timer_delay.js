// The largest delay a browser timer takes. A longer one would fire at once, so every
// timer of the page is capped at it.
export const MAX_TIMER_DELAY_MS = 2147483647;

// `ms` within what a timer takes: at least 0, at most MAX_TIMER_DELAY_MS.
export function capped_delay(ms) {
  return Math.min(Math.max(0, ms), MAX_TIMER_DELAY_MS);
}
