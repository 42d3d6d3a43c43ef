// Where an action's outcome goes: its own place while the view and form it was sent
// from are shown (behind the lock screen too, unless the unlock empties that place),
// else the toast.
import { describe, expect, it } from "vitest";
import { form_held, origin_shown, sent_from, tell_outcome } from "./outcomes.js";
import { make_ui_state } from "./ui_state.js";

describe("an action's outcome", () => {
  it.each([
    ["its view and form still shown", () => {}, {}, "place"],
    ["its view left", (state) => (state.view = "home"), {}, "toast"],
    ["its form replaced in its view", (state) => (state.users.form = { ...state.users.form }), {}, "toast"],
    ["the page locked", (state) => (state.auth.authenticated = false), {}, "place"],
    ["the page locked, a place the unlock empties", (state) => (state.auth.authenticated = false), { unlock_empties: true }, "toast"],
  ])("with %s goes to the %s", (_, meanwhile, options, where) => {
    const state = make_ui_state(new Date(2024, 4, 10));
    state.auth.authenticated = true;
    state.view = "user-new";
    const origin = sent_from(state, state.users.form);
    meanwhile(state);
    let placed = null;
    const own = tell_outcome(state, origin, "結果", (text) => (placed = text), { current: state.users.form, ...options });
    expect(own).toBe(where === "place");
    expect([placed, state.message]).toEqual(where === "place" ? ["結果", ""] : [null, "結果"]);
  });

  it("holds its form by identity, not by its content", () => {
    const state = make_ui_state(new Date(2024, 4, 10));
    const origin = sent_from(state, state.users.form);
    expect(form_held(origin, state.users.form)).toBe(true);
    expect(form_held(origin, { ...state.users.form })).toBe(false);
    expect(origin_shown(state, sent_from(state))).toBe(true);
  });
});
