// @vitest-environment happy-dom
// The bulk load draws the page once for all its replies: its loaders store each reply as
// it comes, and the page is drawn when the last has answered, however far apart the
// replies land. A loader run on its own still draws its reply.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { load_every_list, load_users } from "./loaders.js";
import { page } from "./page.js";
import { scripted_page } from "../testing/scripted_page.js";
import "../views/index.js";

// Answers the oldest waiting call of a command (see scripted_page.js).
let answer_call;
// Frame callbacks requested and not yet run.
let frames;
// How many frames were requested in all.
let requested;

// Runs the frames requested so far (the drawings).
function run_frames() {
  const due = frames;
  frames = [];
  for (const callback of due) callback(0);
}

// Answers the oldest pending `command` with `value`, lets the page take it in a task of
// its own, and runs the frames it asked for.
async function answer(command, value) {
  await answer_call(command, value);
  run_frames();
}

beforeEach(() => {
  frames = [];
  requested = 0;
  let state;
  ({ state, answer: answer_call } = scripted_page({ held: true }));
  vi.stubGlobal("requestAnimationFrame", (callback) => {
    requested += 1;
    frames.push(callback);
  });
  state.auth.currentOperator = { staffId: 1, staffNameSnapshot: "職員A" };
});

afterEach(() => vi.unstubAllGlobals());

describe("the bulk load", () => {
  it("draws its replies once, when the last of them has answered", async () => {
    page.state.view = "records";
    const done = load_every_list();
    expect(requested).toBe(1);
    run_frames();
    expect(page.root.innerHTML).toContain("読み込み中");
    const record = { id: 7, recordDate: "2024-05-10" };
    const replies = [
      ["get_database_status", { ok: true }],
      ["get_backup_status", { lastBackupAt: null }],
      ["list_users", [{ id: 1 }]],
      ["list_staff_members", []],
      ["list_staff_options", []],
      ["list_choice_options", []],
      ["list_choice_options", []],
      ["list_choice_options", []],
      ["get_sample_data_status", { installed: false }],
      ["list_audit_logs", []],
    ];
    for (const [command, value] of replies) await answer(command, value);
    // Every other reply is stored, yet nothing was drawn while the record list is out.
    expect(page.state.users.items).toEqual([{ id: 1 }]);
    expect(requested).toBe(1);
    await answer("list_support_records", [record]);
    await done;
    run_frames();
    expect(requested).toBe(2);
    expect(page.state.records.items).toEqual([record]);
    expect(page.state.records.loading).toBe(false);
    expect(page.root.innerHTML).not.toContain("読み込み中");
  });

  it("leaves a loader run on its own to draw its reply", async () => {
    load_users();
    run_frames();
    expect(requested).toBe(1);
    await answer("list_users", [{ id: 2 }]);
    expect(requested).toBe(2);
    expect(page.state.users.items).toEqual([{ id: 2 }]);
  });
});
