// @vitest-environment happy-dom
// The drawing rules, over a DOM: what stays the same node, which values a focused
// control takes, when a notice or an error box counts as new, and which box a press
// brings into view.
import { afterEach, describe, expect, it } from "vitest";
import { draw_in_place, note_typed_value } from "./draw_in_place.js";

// A root in the document drawn once with `html`.
function drawn_root(html) {
  const root = document.createElement("main");
  document.body.append(root);
  draw_in_place(root, html, new Map());
  return root;
}

// Draws `html` over `root`; returns whether a notice or error box appeared or changed.
function draw(root, html) {
  return draw_in_place(root, html, new Map());
}

const form = (value, box = "") =>
  `<section class="panel">${box}<form data-form="record"><textarea data-record-field="personWords">${value}</textarea><input data-record-field="workContent" value="作業"></form></section>`;
const errors = (text) => `<section class="error-summary" role="alert"><ul><li>${text}</li></ul></section>`;

afterEach(() => document.body.replaceChildren());

describe("nodes that stay", () => {
  it.each([
    ["a box appearing above the form", form(""), form("", errors("記録日を入力してください。")), true],
    ["a box going away above the form", form("", errors("記録日を入力してください。")), form(""), false],
    ["the box's text changing", form("", errors("A")), form("", errors("B")), true],
    ["the box drawn again with the same text", form("", errors("A")), form("", errors("A")), false],
  ])("%s keeps the form and its controls the same nodes", (_, before, after, alert) => {
    const root = drawn_root(before);
    const kept = root.querySelector("form");
    const control = root.querySelector("textarea");
    expect(draw(root, after)).toBe(alert);
    expect(root.querySelector("form")).toBe(kept);
    expect(root.querySelector("textarea")).toBe(control);
    expect(root.innerHTML).toBe(after);
  });

  it("keeps the siblings that stay when others are inserted and removed around them", () => {
    const row = (id) => `<li><button data-record-edit="${id}">編集</button></li>`;
    const list = (ids) => `<ul class="rows">${ids.map(row).join("")}</ul>`;
    const root = drawn_root(list([1, 2, 3, 4]));
    const [two, four] = [2, 4].map((id) => root.querySelector(`[data-record-edit="${id}"]`));
    draw(root, list([5, 2, 6, 4]));
    expect(root.querySelector('[data-record-edit="2"]')).toBe(two);
    expect(root.querySelector('[data-record-edit="4"]')).toBe(four);
    expect([...root.querySelectorAll("button")].map((button) => button.dataset.recordEdit)).toEqual(["5", "2", "6", "4"]);
  });

  // Blocks of two screens that share some identities (a panel with the same label, the
  // first plain panel), as the settings hub and the test menu do.
  const BLOCKS = {
    title: '<h2 id="screen-title">画面</h2>',
    back: '<div class="button-row top-actions"><button data-nav="home">戻る</button></div>',
    cards: '<section class="action-grid" aria-label="管理メニュー"><button data-nav="security">A</button></section>',
    menu: '<div class="test-menu"><button data-action="show-errors">B</button></div>',
    info: '<section class="db-status-panel" aria-label="アプリ情報"><h3>アプリ情報</h3></section>',
    db: '<section class="db-status-panel" aria-live="polite"><h3>データベース状態</h3></section>',
    sample: '<section class="panel"><h3>サンプルデータの状態</h3></section>',
    crypt: '<section class="panel"><h3>端末暗号化の確認</h3></section>',
    missing: '<section class="panel"><h3>現在未実装の機能</h3></section>',
    note: "注意書き",
  };
  const screen = (names) => names.map((name) => BLOCKS[name]).join("");

  it.each([
    ["hub to test menu", ["title", "back", "cards", "info", "crypt", "missing"], ["title", "back", "menu", "sample", "db", "info"]],
    ["test menu to hub", ["title", "back", "menu", "sample", "db", "info"], ["title", "back", "cards", "info", "crypt", "missing"]],
    ["a shared panel moving up", ["title", "cards", "db", "info"], ["title", "info", "cards", "db"]],
    ["a shared panel moving down", ["title", "info", "cards", "db"], ["title", "cards", "db", "info"]],
    ["the order reversed", ["title", "back", "cards", "info"], ["info", "cards", "back", "title"]],
    ["new blocks between kept ones in another order", ["info", "title", "db"], ["db", "menu", "title", "sample", "info"]],
  ])("%s gives the second screen's order, kept blocks the same nodes", (_, first, second) => {
    const root = drawn_root(screen(first));
    const kept = new Map([...root.children].map((element) => [element.textContent, element]));
    draw(root, screen(second));
    expect(root.innerHTML).toBe(screen(second));
    for (const element of root.children) {
      const before = kept.get(element.textContent);
      const same_identity = before && before.outerHTML === element.outerHTML;
      if (same_identity) expect(element).toBe(before);
    }
  });

  it("gives the new markup's order for every mix of shared and new blocks", () => {
    const names = Object.keys(BLOCKS);
    // A small fixed generator, so that a failure repeats.
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const pick = () => names.filter(() => random() < 0.6).sort(() => random() - 0.5);
    for (let round = 0; round < 200; round += 1) {
      const root = drawn_root(screen(pick()));
      const second = pick();
      draw(root, screen(second));
      expect(root.innerHTML).toBe(screen(second));
      root.remove();
    }
  });

  it("counts a notice inside a dialog as no notice of the page", () => {
    const dialog = (text) => `<div class="modal-backdrop"><section class="modal">${errors(text)}</section></div>`;
    const root = drawn_root("<p>ホーム</p>");
    expect(draw(root, `<p>ホーム</p>${dialog("A")}`)).toBe(false);
    expect(draw(root, `<div class="toast" role="status">保存しました。</div><p>ホーム</p>${dialog("A")}`)).toBe(true);
  });
});

describe("the focused control", () => {
  // The person types `text` into `control`, which the input listener copies.
  const type = (text) => (control) => {
    control.value = text;
    note_typed_value(control);
  };

  // Draws `before`, focuses the textarea, lets `person` act on it, draws `after`.
  function focused_case(before, person, after) {
    const root = drawn_root(before);
    const control = root.querySelector("textarea");
    control.focus();
    person(control);
    draw(root, after);
    return { root, control };
  }

  it.each([
    ["the page changed it (the form was reset)", form("発言"), () => {}, form(""), ""],
    ["the page changed it after the person had typed", form("発言"), type("発言と追記"), form(""), ""],
    ["the person changed it and the page drew it as last drawn", form(""), (c) => (c.value = "入力中"), form(""), "入力中"],
    ["the person changed it and the page drew what was typed", form(""), type("入力中"), form("入力中"), "入力中"],
    ["the person is composing and the page drew what was copied", form(""), type("前半にほ"), form("前半にほ"), "前半にほ"],
  ])("keeps its node and shows the right value when %s", (_, before, person, after, shown) => {
    const { root, control } = focused_case(before, person, after);
    expect(root.querySelector("textarea")).toBe(control);
    expect(document.activeElement).toBe(control);
    expect(control.value).toBe(shown);
  });

  it("keeps a number field the person emptied empty, though the state keeps it as 0", () => {
    const number = (value) => `<form data-form="staff"><input type="number" data-staff-field="sortOrder" value="${value}"></form>`;
    const root = drawn_root(number("3"));
    const control = root.querySelector("input");
    control.focus();
    control.value = "";
    note_typed_value(control, "0");
    draw(root, number("0"));
    expect(control.value).toBe("");
    draw(root, number("7"));
    expect(control.value).toBe("7");
  });

  it("takes its other attributes at once while its value is the person's", () => {
    const { control } = focused_case(form(""), (c) => (c.value = "入力中"), form("").replace("<textarea", "<textarea disabled"));
    expect(control.disabled).toBe(true);
    expect(control.value).toBe("入力中");
  });

  it("writes the page's value only when a composition ends, and announces it as input", async () => {
    const root = drawn_root(form("発言"));
    const control = root.querySelector("textarea");
    control.focus();
    const announced = [];
    root.addEventListener("input", () => announced.push(control.value));
    control.dispatchEvent(new Event("compositionstart", { bubbles: true }));
    control.value = "発言へん";
    draw(root, form(""));
    expect(control.value).toBe("発言へん");
    control.value = "発言変";
    control.dispatchEvent(new Event("compositionend", { bubbles: true }));
    await new Promise((done) => setTimeout(done, 0));
    expect(control.value).toBe("");
    expect(announced).toEqual([""]);
  });
});
