// How far the window scrolls so that a focused control stands clear of the save bar or
// of the window's bottom edge, and with its label below the window's top edge.
import { describe, expect, it } from "vitest";
import { scroll_to_clear, scroll_to_show_top } from "./clear_of_save_bar.js";

describe("scroll_to_clear", () => {
  // The edge to stay above (the bar's top edge, or the window's bottom edge) at 600 px.
  it.each([
    ["a control well above the edge", 100, 144, 0],
    ["a control just clear of the edge", 500, 592, 0],
    ["a text area half under the edge", 520, 640, 48],
    ["an input with its lower border and hint past the edge", 565, 642, 50],
    ["a control wholly under the edge", 610, 654, 62],
    ["a control taller than the room above the edge: its top stays in the window", 40, 700, 32],
  ])("%s", (_, top, bottom, by) => {
    expect(scroll_to_clear(top, bottom, 600)).toBe(by);
  });
});

describe("scroll_to_show_top", () => {
  it.each([
    ["a label well inside the window", 120, 0],
    ["a label just inside", 8, 0],
    ["a label cut at the top edge", 2, -6],
    ["a label and the top of its text area above the window", -43, -51],
  ])("%s", (_, top, by) => {
    expect(scroll_to_show_top(top)).toBe(by);
  });
});
