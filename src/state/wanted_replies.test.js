// Which read replies are wanted: a read ticket is wanted until a newer read of its
// kind, a lock, or (for a read of the view shown) a move to another view or entry; the
// newest read of a kind ends its loading mark whatever became of it; reads a lock
// dropped that asked for it are handed out once to be sent again.
import { beforeEach, describe, expect, it } from "vitest";
import { bind_page, page } from "../core/page.js";
import {
  enter_view,
  finish_read,
  lock_mark,
  locked_since,
  note_form_replaced,
  note_lock,
  read_wanted,
  start_read,
  supersede,
  take_reads_to_repeat,
} from "./wanted_replies.js";
import { make_ui_state } from "./ui_state.js";

beforeEach(() => bind_page({ innerHTML: "" }, make_ui_state()));

describe("read tickets", () => {
  it.each([
    ["nothing happened", () => {}, true, true],
    ["a move to another view", (state) => enter_view(state, "users"), false, true],
    ["the same view entered again", (state) => enter_view(state, state.view), false, true],
    ["the form replaced in place", (state) => note_form_replaced(state), false, true],
    ["a lock", (state) => note_lock(state), false, false],
  ])("after %s: a read of the view is wanted %s, a list read %s", (_, happen, view_wanted, list_wanted) => {
    const view_ticket = start_read("user-edit", { view: true });
    const list_ticket = start_read("users");
    happen(page.state);
    expect(read_wanted(view_ticket)).toBe(view_wanted);
    expect(read_wanted(list_ticket)).toBe(list_wanted);
    // Whatever happened, each is still the newest of its kind and ends its mark.
    expect(finish_read(view_ticket)).toBe(true);
    expect(finish_read(list_ticket)).toBe(true);
  });

  it("lets only the newest read of a kind be wanted and end the mark, and no other kind interferes", () => {
    const first = start_read("csv-count");
    const other = start_read("users");
    const second = start_read("csv-count");
    expect([read_wanted(first), finish_read(first)]).toEqual([false, false]);
    expect(read_wanted(second)).toBe(true);
    expect(read_wanted(other)).toBe(true);
    supersede("csv-count");
    expect([read_wanted(second), finish_read(second)]).toEqual([false, false]);
  });

  it("hands out once the reads a lock dropped that asked to be sent again, and no finished or overtaken one", () => {
    const sent = [];
    const pending = start_read("app-info", { repeat: () => sent.push("app-info") });
    const finished = start_read("csv-count", { repeat: () => sent.push("count") });
    finish_read(finished);
    start_read("audit-detail", { repeat: () => sent.push("overtaken") });
    supersede("audit-detail");
    start_read("users");
    note_lock(page.state);
    for (const repeat of take_reads_to_repeat()) repeat();
    expect(sent).toEqual(["app-info"]);
    expect(take_reads_to_repeat()).toEqual([]);
    expect(finish_read(pending)).toBe(true);
  });

  it("tells an action whether a lock came since it was sent", () => {
    const mark = lock_mark();
    enter_view(page.state, "users");
    expect(locked_since(mark)).toBe(false);
    note_lock(page.state);
    expect(locked_since(mark)).toBe(true);
  });

  it("starts afresh with every new state", () => {
    note_lock(page.state);
    bind_page({ innerHTML: "" }, make_ui_state());
    expect(page.state.replies.lock).toBe(0);
  });
});
