// How far the window scrolls so that a focused control stands clear of the save bar.
import { describe, expect, it } from "vitest";
import { scroll_to_clear, scroll_to_show_top } from "./clear_of_save_bar.js";

describe("scroll_to_clear", () => {
  // The bar's top edge at 600 px of a 700 px window.
  it.each([
    ["a control well above the bar", 100, 144, 0],
    ["a control just clear of the bar", 500, 592, 0],
    ["a text area half under the bar", 520, 640, 48],
    ["a control wholly under the bar", 610, 654, 62],
    ["a control taller than the room above the bar: its top stays in the window", 40, 700, 32],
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
