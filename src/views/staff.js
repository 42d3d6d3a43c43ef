// The staff register list: every staff member, archived ones after the active ones, with
// their state, sort order and memo, a way to edit each and to archive an active one
// through the archive dialog. It warns while one of the three initial members made for
// a first trial is still registered under its initial code and name.
import { provide_actions, provide_view } from "../core/registries.js";
import { escape_html, render_button } from "../core/html.js";
import { load_staff_members } from "../core/loaders.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_list_error_box, render_loading_box, text_or_dash } from "./common/register_parts.js";

// The code and display name of the three members a first trial may start with.
export const INITIAL_STAFF_PAIRS = Object.freeze([
  Object.freeze({ staffCode: "STAFF-001", displayName: "職員A" }),
  Object.freeze({ staffCode: "STAFF-002", displayName: "職員B" }),
  Object.freeze({ staffCode: "STAFF-003", displayName: "職員C" }),
]);

// True when some member of `members`, archived or not, has one of the initial pairs
// exactly: that pair's code together with that pair's name.
export function has_initial_staff(members) {
  return members.some((member) =>
    INITIAL_STAFF_PAIRS.some(
      (pair) => member.staffCode === pair.staffCode && member.displayName === pair.displayName,
    ),
  );
}

// One table row of `member` (a StaffMember).
function render_staff_row(member) {
  const id = escape_html(member.id);
  const archived = member.isArchived === true;
  const chip = archived
    ? '<span class="status-chip muted-chip">無効</span>'
    : '<span class="status-chip">有効</span>';
  const edit = render_button("small-button", "編集", `data-staff-edit="${id}"`);
  const after_edit = archived
    ? '<span class="subtext">新規記録候補には表示されません</span>'
    : render_button(
        "small-button muted",
        "その他の操作: 無効にする",
        `data-staff-archive="${id}" data-staff-label="${escape_html(member.displayName)}"`,
      );
  return [
    "<tr>",
    `<td><strong>${escape_html(member.displayName)}</strong></td>`,
    `<td><strong class="code-text">${escape_html(member.staffCode)}</strong></td>`,
    `<td>${chip}</td>`,
    `<td>${escape_html(member.sortOrder)}</td>`,
    `<td>${escape_html(text_or_dash(member.memo))}</td>`,
    `<td><div class="table-actions">${edit}${after_edit}</div></td>`,
    "</tr>",
  ].join("");
}

// The staff list view: the title row with its two ways on, the loading and error
// boxes, the initial-staff warning, and the table, which is always drawn (with no
// member it has its header only).
export function render_staff_list_view(state) {
  const { staffMembers } = state;
  const header = ["職員表示名", "職員コード", "状態", "表示順", "メモ", "操作"]
    .map((label) => `<th scope="col">${label}</th>`)
    .join("");
  const parts = [
    '<div class="title-row">',
    '<div><h2 id="screen-title">職員管理</h2>',
    '<p class="subtext">支援記録で選択する職員候補を管理します。過去記録の職員名は、記録当時の表示を保持します。</p></div>',
    '<div class="button-row">',
    render_button("secondary-button", "管理・設定へ戻る", 'data-nav="settings"'),
    render_button("primary-button", "新しい職員を登録", 'data-nav="staff-new"'),
    "</div>",
    "</div>",
  ];
  if (staffMembers.loading) parts.push(render_loading_box("読み込み中", "職員一覧を確認しています。"));
  if (staffMembers.errorMessage) {
    parts.push(
      render_list_error_box("職員一覧を表示できませんでした", staffMembers.errorMessage, "refresh-staff-members", "staff-list-error"),
    );
  }
  if (has_initial_staff(staffMembers.items)) {
    parts.push(
      '<div class="warning-box" role="note"><strong>初期職員が登録されています</strong><span>実際に使用する職員名へ編集するか、新しい職員を登録した後、不要な初期職員を無効にしてください。</span></div>',
    );
  }
  parts.push(
    `<div class="table-wrap"><table><thead><tr>${header}</tr></thead><tbody>${staffMembers.items.map(render_staff_row).join("")}</tbody></table></div>`,
  );
  return parts.join("");
}

provide_view("staff", render_staff_list_view);
provide_actions({
  "refresh-staff-members": () => load_staff_members({ reveal: outcome_boxes("refresh-staff-members") }),
});
