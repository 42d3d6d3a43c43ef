// The list of the office's active service users: code, display name, state and dates,
// with a way to edit each user and to archive one through the archive dialog. The list
// never shows a user's legal name; archived users are not in it.
import { provide_actions, provide_view } from "../core/registries.js";
import { escape_html, render_button } from "../core/html.js";
import { user_status_label } from "../shared/labels.js";
import { load_users } from "../core/loaders.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_list_error_box, render_loading_box, text_or_dash } from "./common/register_parts.js";

// The label of a user's archive button and dialog: the code, a blank, the display name.
export function user_label(user) {
  return `${user.userCode} ${user.displayName}`;
}

// One table row of `user` (a UserSummary).
function render_user_row(user) {
  const id = escape_html(user.id);
  const edit = render_button("small-button", "編集", `data-user-edit="${id}"`);
  const archive = render_button(
    "small-button muted",
    "その他の操作: 無効にする",
    `data-user-archive="${id}" data-user-label="${escape_html(user_label(user))}"`,
  );
  return [
    "<tr>",
    `<td><strong class="code-text">${escape_html(user.userCode)}</strong></td>`,
    `<td><strong>${escape_html(user.displayName)}</strong></td>`,
    `<td><span class="status-chip user-status">${escape_html(user_status_label(user.status))}</span></td>`,
    `<td>${escape_html(text_or_dash(user.startDate))}</td>`,
    `<td>${escape_html(text_or_dash(user.endDate))}</td>`,
    `<td><div class="table-actions">${edit}${archive}</div></td>`,
    "</tr>",
  ].join("");
}

// The table of `users`, in the order the back end gave them.
function render_user_table(users) {
  const header = ["利用者コード", "表示名", "利用状態", "利用開始日", "利用終了日", "操作"]
    .map((label) => `<th scope="col">${label}</th>`)
    .join("");
  return `<div class="table-wrap"><table><thead><tr>${header}</tr></thead><tbody>${users.map(render_user_row).join("")}</tbody></table></div>`;
}

// The user list view: the title row, the loading and error boxes, and the table while
// any user is held (also under those boxes), or the empty state once a read ended with
// no user and no failure.
export function render_user_list_view(state) {
  const { users } = state;
  const parts = [
    '<div class="title-row">',
    '<div><h2 id="screen-title">利用者一覧</h2>',
    '<p class="subtext">SQLiteに登録されている利用者コード、表示名、利用状態を確認する画面です。本名は表示しません。</p></div>',
    render_button("primary-button", "新しい利用者を登録", 'data-nav="user-new"'),
    "</div>",
  ];
  if (users.loading) parts.push(render_loading_box("読み込み中", "利用者一覧を確認しています。"));
  if (users.errorMessage) {
    parts.push(render_list_error_box("利用者一覧を表示できませんでした", users.errorMessage, "refresh-users", "users-error"));
  }
  if (users.items.length > 0) {
    parts.push(render_user_table(users.items));
  } else if (!users.loading && !users.errorMessage) {
    parts.push(
      '<div class="empty-state" role="note" aria-label="利用者が0件の場合の表示"><strong>利用者はまだ登録されていません</strong><span>「新しい利用者を登録」から、表示名と利用状態を入力してください。</span></div>',
    );
  }
  return parts.join("");
}

provide_view("users", render_user_list_view);
provide_actions({ "refresh-users": () => load_users({ reveal: outcome_boxes("refresh-users") }) });
