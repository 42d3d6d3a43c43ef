// The audit comparison: which snapshot texts count as objects, the order of the compared
// keys, which rows are marked changed, the folded long-text keys, and snapshot keys that
// are names of the object model ("__proto__", "constructor", "toString") staying plain
// fields on both sides.
import { describe, expect, it } from "vitest";
import {
  audit_comparison_rows,
  audit_value_text,
  parse_audit_snapshot,
  render_audit_diff,
} from "./audit_comparison.js";

// The rows of two snapshot texts, as [key, before, after, changed].
function rows_of(before_text, after_text) {
  return audit_comparison_rows(parse_audit_snapshot(before_text), parse_audit_snapshot(after_text)).map(
    (row) => [row.key, row.before, row.after, row.changed],
  );
}

describe("parse_audit_snapshot", () => {
  it.each([
    ["", "the empty text"],
    [undefined, "a missing text"],
    ["{not json", "a text that is no JSON"],
    ["null", "null"],
    ["[1,2]", "an array"],
    ["10", "a number"],
    ['"表示名"', "a text"],
    ["true", "a boolean"],
  ])("gives no fields for %j (%s)", (text) => {
    expect(parse_audit_snapshot(text).size).toBe(0);
  });

  it("keeps the keys in the order the text lists them", () => {
    expect([...parse_audit_snapshot('{"表示名":"A","利用状態":"active","備考":""}').keys()]).toEqual([
      "表示名",
      "利用状態",
      "備考",
    ]);
  });

  it("keeps a __proto__ key as an ordinary field and leaves every prototype alone", () => {
    const snapshot = parse_audit_snapshot('{"__proto__":{"polluted":"yes"},"表示名":"A"}');
    expect([...snapshot.keys()]).toEqual(["__proto__", "表示名"]);
    expect(snapshot.get("__proto__")).toEqual({ polluted: "yes" });
    expect({}.polluted).toBeUndefined();
    expect(Object.prototype.polluted).toBeUndefined();
  });
});

describe("audit_value_text", () => {
  it.each([
    ["表示名", "表示名"],
    ["", ""],
    [10, "10"],
    [0, "0"],
    [1.5, "1.5"],
    [true, "true"],
    [false, "false"],
    [null, ""],
    [undefined, ""],
    [{ a: 1 }, ""],
    [[1], ""],
  ])("shows %j as %j", (value, text) => {
    expect(audit_value_text(value)).toBe(text);
  });
});

describe("the compared rows", () => {
  it("takes the before keys in their order, then the keys only the after side has", () => {
    expect(rows_of('{"b":"1","a":"2"}', '{"c":"3","a":"9","b":"1"}')).toEqual([
      ["b", "1", "1", false],
      ["a", "2", "9", true],
      ["c", "", "3", true],
    ]);
  });

  it("lists a creation's after keys against empty before values, marking only the non-empty ones", () => {
    expect(rows_of("", '{"表示名":"利用者A","備考":""}')).toEqual([
      ["表示名", "", "利用者A", true],
      ["備考", "", "", false],
    ]);
  });

  it("lists an archive's before keys against empty after values", () => {
    expect(rows_of('{"表示名":"利用者A"}', "")).toEqual([["表示名", "利用者A", "", true]]);
  });

  it("compares the shown texts, so the number 10 equals the text 10", () => {
    expect(rows_of('{"表示順":10}', '{"表示順":"10"}')).toEqual([["表示順", "10", "10", false]]);
  });

  it("never reads a key that one side lacks from that side's prototype", () => {
    expect(rows_of('{"__proto__":"x","constructor":"y"}', '{"toString":"z"}')).toEqual([
      ["__proto__", "x", "", true],
      ["constructor", "y", "", true],
      ["toString", "", "z", true],
    ]);
    expect(rows_of("{}", '{"__proto__":"same"}')).toEqual([["__proto__", "", "same", true]]);
    expect(rows_of('{"__proto__":"same"}', '{"__proto__":"same"}')).toEqual([["__proto__", "same", "same", false]]);
  });
});

describe("render_audit_diff", () => {
  it("says there is nothing to compare when neither side is an object with keys", () => {
    const html = render_audit_diff({ beforeData: "", afterData: "[1]" });
    expect(html).toBe('<p class="subtext">比較表示できる項目はありません。</p>');
  });

  it("draws a changed row with the empty mark, the hidden arrow and escaped texts", () => {
    const html = render_audit_diff({ beforeData: '{"表示名":""}', afterData: '{"表示名":"<b>A&B</b>"}' });
    expect(html).toBe(
      '<div class="audit-comparison"><div class="audit-row"><strong>表示名</strong>' +
        '<div class="audit-values changed"><span>（空欄）</span><span aria-hidden="true">→</span>' +
        "<span>&lt;b&gt;A&amp;B&lt;/b&gt;</span></div></div></div>",
    );
  });

  it("folds the long-text keys and メモ behind 内容を表示, and no other key", () => {
    const html = render_audit_diff({
      beforeData: '{"メモ":"a","作業内容":"b","表示順":1,"記録日":"2024-05-01"}',
      afterData: '{"メモ":"a","作業内容":"c","表示順":1,"記録日":"2024-05-01"}',
    });
    const rows = html.split('<div class="audit-row">').slice(1);
    expect(rows.map((row) => row.includes("<details><summary>内容を表示</summary>"))).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(rows[0]).toContain('<div class="audit-values">');
    expect(rows[1]).toContain('<div class="audit-values changed">');
  });
});
