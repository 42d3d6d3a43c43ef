// Escaping and the shared builders: hostile text from replies and input appears as text
// in content and attribute values alike, in fields, option lists and label tables.
import { describe, expect, it } from "vitest";
import { escape_html, render_field, render_long_text_field } from "./html.js";
import { audit_action_label, audit_entity_label, user_status_label } from "../shared/labels.js";
import {
  choice_select_options,
  recording_staff_options,
  user_options,
  user_status_options,
} from "../shared/select_options.js";

const hostile = `<b>A&B</b>"'`;
const hostile_escaped = "&lt;b&gt;A&amp;B&lt;/b&gt;&quot;&#039;";

describe("escape_html", () => {
  it("writes the five special characters as entities and keeps all others", () => {
    expect(escape_html(hostile)).toBe(hostile_escaped);
    expect(escape_html("山田 &amp; 𠮷")).toBe("山田 &amp;amp; 𠮷");
  });

  it("writes numbers as their text and null as nothing", () => {
    expect(escape_html(42)).toBe("42");
    expect(escape_html(null)).toBe("");
    expect(escape_html(undefined)).toBe("");
  });
});

describe("render_field", () => {
  it("escapes the label and the hint and marks the field required or optional", () => {
    const html = render_field(hostile, "<input>", true, hostile);
    expect(html).toBe(
      `<label class="field"><span class="field-label">${hostile_escaped} <span class="required">必須</span></span><input><span class="field-hint">${hostile_escaped}</span></label>`,
    );
    expect(render_field("メモ", "<textarea></textarea>")).toContain('<span class="optional">任意</span>');
    expect(render_field("メモ", "<textarea></textarea>")).not.toContain("field-hint");
  });

  it("draws a long text as a dirty-marking textarea holding the escaped value", () => {
    const html = render_long_text_field("workContent", "作業内容", "</textarea><script>");
    expect(html).toContain('data-record-field="workContent" data-dirty="true" rows="4" maxlength="1000"');
    expect(html).toContain("&lt;/textarea&gt;&lt;script&gt;</textarea>");
    expect(html).toContain("上限1000文字です。前後の空白は保存時に除去します。");
  });
});

describe("option builders", () => {
  const users = [
    { id: 1, displayName: hostile },
    { id: 2, displayName: "鈴木" },
  ];

  it("escapes user names and selects the chosen user", () => {
    expect(user_options(users, 2)).toBe(
      `<option value="1">${hostile_escaped}</option><option value="2" selected>鈴木</option>`,
    );
    expect(user_options([], 0)).toBe('<option value="">登録済み利用者なし</option>');
  });

  it("adds an archived recording staff member last, marked and selected", () => {
    const staff = [{ id: 1, displayName: "職員A" }];
    expect(recording_staff_options(staff, 9, hostile)).toBe(
      `<option value="1">職員A</option><option value="9" selected>${hostile_escaped}（現在は無効）</option>`,
    );
    expect(recording_staff_options(staff, 1, "職員A")).toBe('<option value="1" selected>職員A</option>');
    expect(recording_staff_options([], 9, "元職員")).toBe('<option value="9" selected>元職員（現在は無効）</option>');
    expect(recording_staff_options([], 0, "")).toBe('<option value="">職員候補なし</option>');
  });

  it("escapes choice codes and labels", () => {
    const choices = [{ code: `a"b`, label: "<出席>" }];
    expect(choice_select_options(choices, `a"b`)).toBe('<option value="a&quot;b" selected>&lt;出席&gt;</option>');
    expect(choice_select_options([], "")).toBe('<option value="">選択肢なし</option>');
  });

  it("offers the three user states in order", () => {
    expect(user_status_options("paused")).toBe(
      '<option value="active">利用中</option><option value="paused" selected>休止中</option><option value="ended">利用終了</option>',
    );
  });
});

describe("label tables", () => {
  it("shows a code the tables do not know as the code itself", () => {
    expect(audit_entity_label("support_record")).toBe("支援記録");
    expect(audit_entity_label("constructor")).toBe("constructor");
    expect(audit_action_label("setting_update")).toBe("設定変更");
    expect(audit_action_label("merge")).toBe("merge");
    expect(user_status_label("ended")).toBe("利用終了");
  });
});
