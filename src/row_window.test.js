// The window of a long table: which rows cover the viewport wherever the table stands,
// which rows are drawn besides them (the two ends, and the rows the focus holds), and
// when the drawn rows still do.
import { describe, expect, it } from "vitest";
import { covers, drawn_positions, visible_range } from "./row_window.js";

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
