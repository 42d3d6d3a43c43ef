// Whether a reply is still wanted: a ticket stands until a move to another view or
// entry, a lock, or (for a kind) a newer request of that kind; a ticket for a list or
// the lock-state mirror ignores moves.
import { beforeEach, describe, expect, it } from "vitest";
import { bind_page, page } from "./page.js";
import {
  enter_view,
  is_newest,
  note_form_replaced,
  note_lock,
  stands,
  supersede,
  take_ticket,
} from "./standing.js";
import { make_ui_state } from "./ui_state.js";

beforeEach(() => bind_page({ innerHTML: "" }, make_ui_state()));

describe("tickets", () => {
  it.each([
    ["nothing happened", () => {}, true, true],
    ["a move to another view", (state) => enter_view(state, "users"), false, true],
    ["the same view entered again", (state) => enter_view(state, state.view), false, true],
    ["the form replaced in place", (state) => note_form_replaced(state), false, true],
    ["a lock", (state) => note_lock(state), false, false],
  ])("after %s: a view ticket stands %s, a data ticket %s", (_, happen, view_stands, data_stands) => {
    const view_ticket = take_ticket();
    const data_ticket = take_ticket({ view: false });
    happen(page.state);
    expect(stands(view_ticket)).toBe(view_stands);
    expect(stands(data_ticket)).toBe(data_stands);
  });

  it("lets only the newest request of a kind stand, and no other kind interferes", () => {
    const first = take_ticket({ kind: "csv-count", view: false });
    const other = take_ticket({ kind: "users", view: false });
    const second = take_ticket({ kind: "csv-count", view: false });
    expect(stands(first)).toBe(false);
    expect(stands(second)).toBe(true);
    expect(stands(other)).toBe(true);
    supersede("csv-count");
    expect(stands(second)).toBe(false);
  });

  it("tells a request overtaken by a move apart from one overtaken by a newer request", () => {
    const opened = take_ticket({ kind: "user-edit" });
    enter_view(page.state, "users");
    expect(stands(opened)).toBe(false);
    expect(is_newest(opened)).toBe(true);
    take_ticket({ kind: "user-edit" });
    expect(is_newest(opened)).toBe(false);
  });

  it("starts afresh with every new state", () => {
    note_lock(page.state);
    bind_page({ innerHTML: "" }, make_ui_state());
    expect(page.state.stand).toEqual({ navigation: 0, lock: 0, newest: {} });
  });
});
