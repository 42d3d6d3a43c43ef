// @vitest-environment happy-dom
// Every action the markup names has exactly one provider in the action table, since a
// name without one throws: every view and every dialog kind is drawn and its action
// names are looked up in the table that the screens (screen_actions.js) and the view
// modules fill, which refuses a second provider of a name. Every action has its row in
// the table of outcome boxes, and every click mark of the markup its provider. Every view
// of the view titles has its renderer and every flow started by name its provider, each
// exactly one.
import { describe, expect, it } from "vitest";
import "./screen_actions.js";
import {
  FLOWS,
  provide_actions,
  provide_flows,
  provide_view,
  provided_action_names,
  provided_flow_names,
  provided_view_ids,
  provided_click_marks,
  provided_dialog_kinds,
  run_action,
} from "../core/registries.js";
import { CLICK_ATTRIBUTES } from "../core/markup_marks.js";
import { OUTCOME_BOXES, OUTCOME_BOX_PLACES } from "../shared/outcome_boxes.js";
import { render_screen } from "../core/render.js";
import { unlocked_state } from "../testing/scripted_page.js";
import { VIEW_TITLES } from "../shared/view_names.js";
import "../views/index.js";

// A state unlocked with an operator, the given view and dialog, and a little of
// everything to show.
function state_showing(view, dialog = { type: "none" }) {
  const state = unlocked_state();
  state.auth.currentOperator = { staffId: 1, staffNameSnapshot: "職員A" };
  state.staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }];
  state.staffMembers.loading = false;
  state.records.loading = false;
  state.records.savedContext = { recordDate: "2024-05-10", staffId: 1 };
  state.view = view;
  state.dialog = dialog;
  return state;
}

// The action names in `html`.
function actions_in(html) {
  const root = document.createElement("div");
  root.innerHTML = html;
  return [...root.querySelectorAll("[data-action]")].map((element) => element.getAttribute("data-action"));
}

describe("the action table", () => {
  it.each(Object.keys(VIEW_TITLES))("has every action of the %s view", (view) => {
    const names = actions_in(render_screen(state_showing(view)).html);
    expect(names.length).toBeGreaterThan(0);
    for (const name of names) expect(provided_action_names()).toContain(name);
  });

  it("has every dialog kind defined by the module that opens it", () => {
    expect(provided_dialog_kinds().sort()).toEqual(
      [
        "archive",
        "operator",
        "audit-detail",
        "trial-notice",
        "setup-guide",
        "sample-data",
        "restore-backup",
        "duplicate",
        "future-date",
        "unsaved",
      ].sort(),
    );
  });

  it.each(provided_dialog_kinds())("has every action of the %s dialog", (type) => {
    const dialog = { type, label: "ラベル", target: "mock", candidates: [], pending: null, info: {}, detail: { id: 1 } };
    for (const name of actions_in(render_screen(state_showing("home", dialog)).html)) {
      expect(provided_action_names()).toContain(name);
    }
  });

  it("throws for a name it does not have", () => {
    expect(() => run_action("no-such-action")).toThrow("unknown action: no-such-action");
  });

  it("refuses a second provider of a name, and takes none of that table's names", () => {
    expect(() => provide_actions({ "new-name": () => {}, "close-dialog": () => {} })).toThrow(
      "action provided twice: close-dialog",
    );
    expect(provided_action_names()).not.toContain("new-name");
  });

  it("names where the outcome of every action is drawn, one row per action and no other", () => {
    expect(Object.keys(OUTCOME_BOXES).sort()).toEqual([...provided_action_names()].sort());
    for (const [action, row] of Object.entries(OUTCOME_BOXES)) {
      const boxes = row.boxes ?? [];
      expect(boxes.length > 0 || typeof row.none === "string", action).toBe(true);
      for (const box of boxes) expect(Object.keys(OUTCOME_BOX_PLACES), `${action}: ${box}`).toContain(box);
    }
  });

  it("has one renderer for every view that has a title, and none for a view without one", () => {
    expect(provided_view_ids().sort()).toEqual(Object.keys(VIEW_TITLES).sort());
  });

  it("has one provider for every flow started by name", () => {
    expect(provided_flow_names().sort()).toEqual(Object.values(FLOWS).sort());
  });

  it("refuses a second renderer of a view and a second provider of a flow", () => {
    expect(() => provide_view("home", () => "")).toThrow("view provided twice: home");
    expect(() => provide_flows({ count_csv_records: () => {}, open_record_for_edit: () => {} })).toThrow(
      "flow provided twice: count_csv_records",
    );
  });

  it("has a provider for every click mark of the markup", () => {
    expect([...provided_click_marks()].sort()).toEqual([...CLICK_ATTRIBUTES].sort());
  });
});
