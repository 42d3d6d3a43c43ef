// @vitest-environment happy-dom
// The window of a long table: which rows cover the viewport wherever the table stands,
// which rows are drawn besides them (the two ends, and the rows the focus holds), when
// the drawn rows still do, and that a window slid by rewriting its rows where they stand
// shows what a window drawn afresh at the same place shows.
import { afterEach, describe, expect, it } from "vitest";
import { covers, drawn_positions, sync_row_windows, visible_range, windowed_body } from "./row_window.js";
import { refill_list_row, render_record_row } from "../views/records_list.js";

describe("visible_range", () => {
  // top: the body's top relative to the viewport; 600 px of viewport, rows of 50 px.
  it.each([
    ["body at the viewport's top", 0, 10000, [0, 14]],
    ["body starting half-way down", 300, 10000, [0, 8]],
    ["body below the viewport", 900, 10000, [0, 1]],
    ["scrolled into the middle", -100000, 10000, [1998, 2014]],
    ["scrolled part of a row", -125, 10000, [0, 17]],
    ["scrolled to the end", -(10000 * 50 - 600), 10000, [9986, 10000]],
    ["body above the viewport", -(10000 * 50 + 400), 10000, [9999, 10000]],
    ["fewer rows than the viewport", 0, 5, [0, 5]],
    ["no rows", 0, 0, [0, 0]],
  ])("%s", (_, top, count, range) => {
    expect(visible_range(top, 600, 50, count, 2)).toEqual(range);
  });
});

describe("drawn_positions", () => {
  it("adds the first and last row and the pinned ones, in order, without repeats", () => {
    expect(drawn_positions([500, 503], 10000, new Set([7, 501]))).toEqual([0, 7, 500, 501, 502, 9999]);
    expect(drawn_positions([0, 3], 3, new Set())).toEqual([0, 1, 2]);
  });

  it("ignores pinned positions outside the list (a shorter list came)", () => {
    expect(drawn_positions([0, 2], 2, new Set([5, -1]))).toEqual([0, 1]);
  });
});

describe("covers", () => {
  it.each([
    ["nothing drawn yet", null, [0, 10], false],
    ["the needed rows inside the drawn ones", [100, 140], [110, 130], true],
    ["the same rows", [100, 140], [100, 140], true],
    ["scrolled past the drawn rows' end", [100, 140], [120, 141], false],
    ["scrolled above the drawn rows' start", [100, 140], [99, 120], false],
  ])("%s", (_, drawn, needed, held) => {
    expect(covers(drawn, needed)).toBe(held);
  });
});

// A record summary; `n` varies every text, `changes` replaces fields.
function record(n, changes = {}) {
  return {
    id: n,
    recordDate: `2024-05-${String((n % 28) + 1).padStart(2, "0")}`,
    userCode: `U-${n}`,
    userDisplayName: `利用者${n} <&"'>`,
    attendanceLabel: n % 2 ? "出席" : "欠席",
    startTime: n % 3 ? `10:${String(n % 60).padStart(2, "0")}` : "",
    endTime: n % 3 ? "15:00" : null,
    conditionLabel: `体調${n}`,
    moodLabel: `気分${n}`,
    staffNameSnapshot: `職員${n}`,
    ...changes,
  };
}

// The row node `html` parses to.
function row_node(html) {
  const body = document.createElement("tbody");
  body.innerHTML = html;
  return body.firstElementChild;
}

// The first drawing and the rewrite of a row both read the record list's one row source.
describe("refill_list_row", () => {
  it.each([
    ["another record", record(3), record(8)],
    ["times appearing and missing", record(3), record(4)],
    ["empty texts", record(5), record(6, { userDisplayName: "", staffNameSnapshot: null, userCode: undefined })],
    ["texts from empty ones", record(6, { userDisplayName: "", staffNameSnapshot: null }), record(7)],
  ])("leaves the row as drawn afresh: %s", (_, from, to) => {
    const node = row_node(render_record_row(from, true, 5));
    refill_list_row(node, to, 40);
    expect(node.outerHTML).toBe(row_node(render_record_row(to, true, 42)).outerHTML);
  });
});

describe("a window that slides", () => {
  const ROW = 64; // the height used while no drawn row can be measured, as here
  const rows = Array.from({ length: 1000 }, (_, n) => record(n));
  const render = (row, position) => render_record_row(row, true, position + 2);
  const roots = [];
  afterEach(() => {
    for (const root of roots.splice(0)) root.remove();
  });

  // A windowed table named `name` over `rows` in the document, its body standing `top`
  // px from the viewport's top; returns its body and the function that moves it.
  function table(name, refill, top) {
    const root = document.createElement("main");
    root.innerHTML = `<table>${windowed_body(name, rows, render, 10, refill)}</table>`;
    document.body.append(root);
    roots.push(root);
    const body = root.querySelector("tbody");
    let at = top;
    body.getBoundingClientRect = () => ({ top: at, bottom: at, height: 0, left: 0, right: 0, width: 0 });
    sync_row_windows(root);
    return {
      body,
      move(to) {
        at = to;
        sync_row_windows(root);
      },
    };
  }

  it("rewrites its rows in place and shows what a fresh window shows", () => {
    const sliding = table("sliding", refill_list_row, -ROW * 100);
    const kept = sliding.body.children[2];
    sliding.move(-ROW * 130);
    expect(sliding.body.children[2]).toBe(kept);
    expect(sliding.body.innerHTML).toBe(table("fresh", refill_list_row, -ROW * 130).body.innerHTML);
    sliding.move(-ROW * 90);
    expect(sliding.body.children[2]).toBe(kept);
    expect(sliding.body.innerHTML).toBe(table("fresh again", refill_list_row, -ROW * 90).body.innerHTML);
  });

  it("gives the same rows as a table that cannot rewrite them, near the ends too", () => {
    const sliding = table("sliding", refill_list_row, 0);
    const building = table("building", null, 0);
    for (const top of [-ROW * 40, -ROW * 300, -ROW * 301, -ROW * 960, -ROW * 999, -ROW * 500, 0]) {
      sliding.move(top);
      building.move(top);
      expect(sliding.body.innerHTML).toBe(building.body.innerHTML);
    }
  });

  it("keeps the focused row's node and draws it beside the window", () => {
    const sliding = table("sliding", refill_list_row, -ROW * 100);
    const row = sliding.body.querySelector("[data-row-position='110']");
    row.querySelector("button").focus();
    sliding.move(-ROW * 300);
    expect(sliding.body.querySelector("[data-row-position='110']")).toBe(row);
    expect(document.activeElement?.closest("tr")).toBe(row);
    expect(row.getAttribute("aria-rowindex")).toBe("112");
    const building = table("building", null, -ROW * 100);
    building.body.querySelector("[data-row-position='110'] button").focus();
    building.move(-ROW * 300);
    expect(sliding.body.innerHTML).toBe(building.body.innerHTML);
  });
});
