// Whether a reply is still wanted. A flow that awaits a command takes a ticket before it
// sends and asks, once the reply is there, whether what it started for still stands
// before it writes the view, the unsaved mark, a form, a dialog or a list: no move to
// another view or entry in between, no lock in between, and, for a request of a kind
// (a loader, the CSV count, an entry opened for editing), no newer request of that kind.
// The counters live in the page state (`stand`), so a fresh state starts them afresh.
import { page } from "./page.js";

// The kind of the CSV count requests: only the newest count is shown, and a change of
// the export filters makes a pending count unwanted.
export const CSV_COUNT_KIND = "csv-count";

// The counters of a fresh state.
export function make_stand() {
  return { navigation: 0, lock: 0, newest: {} };
}

// A ticket for a request about to be sent. `kind` makes it the newest request of that
// kind; `view: false` asks only for no lock in between (a list, or the mirror of the
// lock state, is wanted whatever view is shown).
export function take_ticket({ kind = null, view = true } = {}) {
  const stand = page.state.stand;
  const ticket = { navigation: view ? stand.navigation : null, lock: stand.lock, kind, number: 0 };
  if (kind !== null) ticket.number = supersede(kind);
  return ticket;
}

// True while nothing the ticket was taken under has changed.
export function stands(ticket) {
  const stand = page.state.stand;
  if (ticket.lock !== stand.lock) return false;
  if (ticket.navigation !== null && ticket.navigation !== stand.navigation) return false;
  return ticket.kind === null || stand.newest[ticket.kind] === ticket.number;
}

// True while the ticket's request is the newest of its kind (whatever else changed):
// the one that finishes the kind's loading mark.
export function is_newest(ticket) {
  return ticket.kind === null || page.state.stand.newest[ticket.kind] === ticket.number;
}

// Makes every request of `kind` sent so far unwanted; returns the new newest number.
export function supersede(kind) {
  const newest = page.state.stand.newest;
  newest[kind] = (newest[kind] ?? 0) + 1;
  return newest[kind];
}

// Shows `view` (also when it is the view shown: its form starts afresh) and makes every
// reply awaited for the view or entry shown before unwanted.
export function enter_view(state, view) {
  state.view = view;
  state.stand.navigation += 1;
}

// Marks a replaced form of the current view: replies awaited for the old one are unwanted.
export function note_form_replaced(state) {
  state.stand.navigation += 1;
}

// Marks a lock: every reply awaited before it is unwanted.
export function note_lock(state) {
  state.stand.lock += 1;
}
