// @vitest-environment happy-dom
// Navigation with the unsaved-input guard, on a page bound to a root element: unsaved
// input stops a move with the dialog and changes nothing else; "移動する" leaves
// without saving; a move to the view already shown starts a fresh "new" form.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { leave_without_save, navigate_to } from "./navigation.js";
import { bind_page, page } from "../core/page.js";
import { render_screen } from "../core/render.js";
import { unlocked_state } from "../testing/scripted_page.js";
import "../views/index.js";

beforeEach(() => {
  // No bridge: the loaders that navigation starts fail quietly into the state.
  vi.stubGlobal("window", { scrollTo: () => {} });
  const state = unlocked_state();
  state.staffMembers.loading = false;
  state.records.loading = false;
  state.staff = [{ id: 1, staffCode: "S-1", displayName: "職員A" }];
  bind_page(document.createElement("main"), state);
});

afterEach(() => vi.unstubAllGlobals());

describe("navigate_to", () => {
  it("asks before leaving unsaved input and changes nothing else", () => {
    const state = page.state;
    state.view = "user-new";
    state.users.form.displayName = "入力中";
    state.dirty = true;
    state.message = "前の通知";
    navigate_to("records");
    expect(state.view).toBe("user-new");
    expect(state.dialog).toEqual({ type: "unsaved", nextView: "records" });
    expect(state.users.form.displayName).toBe("入力中");
    expect(state.message).toBe("前の通知");
    expect(render_screen(state).html).toContain("未保存の入力があります");
  });

  it("leaves without saving to the held view with its notice", () => {
    const state = page.state;
    state.view = "user-new";
    state.dirty = true;
    navigate_to("records");
    leave_without_save();
    expect(state.view).toBe("records");
    expect(state.dirty).toBe(false);
    expect(state.dialog).toEqual({ type: "none" });
    expect(state.message).toBe("保存せず移動した想定です。入力内容は画面モック上で破棄されました。");
  });

  it("starts a fresh new-record form when the new-record view is chosen again", () => {
    const state = page.state;
    state.view = "record-new";
    state.records.form.workContent = "入力中";
    state.records.savedContext = { recordDate: "2024-05-10", staffId: 1 };
    state.dirty = true;
    navigate_to("record-new");
    expect(state.dialog).toEqual({ type: "none" });
    expect(state.records.form.workContent).toBe("");
    expect(state.records.form.recordDate).toBe("");
    expect(state.records.savedContext).toBe(null);
    expect(state.dirty).toBe(false);
  });

  it("copies the edited record filters into the CSV view only when entering it", () => {
    const state = page.state;
    state.records.draftFilters.month = "2024-03";
    state.csv.message = "古い";
    navigate_to("csv");
    expect(state.csv.draftFilters.month).toBe("2024-03");
    expect(state.csv.draftFilters).not.toBe(state.records.draftFilters);
    expect(state.csv.message).toBe("");
    state.csv.draftFilters.month = "2024-04";
    navigate_to("csv");
    expect(state.csv.draftFilters.month).toBe("2024-04");
  });

  it("closes an open dialog and clears the notice", () => {
    const state = page.state;
    state.dialog = { type: "setup-guide" };
    state.message = "通知";
    navigate_to("settings");
    expect(state.view).toBe("settings");
    expect(state.dialog).toEqual({ type: "none" });
    expect(state.message).toBe("");
  });
});
