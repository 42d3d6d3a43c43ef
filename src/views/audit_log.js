// The audit log view: the seven filters of the log, the list of entries newest first,
// and the detail dialog of one entry with its before-and-after comparison. The log is
// read-only here; the list is read by load_audit_logs (loaders.js), which every audited
// change runs again afterwards.
import { commands } from "../core/bridge.js";
import { guarded } from "../core/busy.js";
import { open_dialog } from "../core/dialogs.js";
import { error_message_of } from "../shared/error_text.js";
import { clear_audit_filters } from "../state/audit_part.js";
import { provide_actions, provide_click_marks, provide_dialog, provide_view } from "../core/registries.js";
import { is_valid_date_text, trimmed_or_null } from "../shared/field_checks.js";
import { escape_html, render_button, render_error_block, render_fact, render_field } from "../core/html.js";
import { audit_action_label, audit_entity_label } from "../shared/labels.js";
import { load_audit_logs, read_with_ticket } from "../core/loaders.js";
import { id_of } from "../core/markup_marks.js";
import { page } from "../core/page.js";
import { outcome_boxes } from "../shared/outcome_boxes.js";
import { render_app } from "../core/render.js";
import { option } from "../shared/select_options.js";
import { render_audit_diff } from "./common/audit_comparison.js";
import { render_loading_box } from "./common/register_parts.js";

// The entity-type and action codes the two filter selects offer, in their order.
const ENTITY_TYPE_CODES = Object.freeze(["support_record", "user", "staff", "setting", "backup", "restore", "sample_data"]);
const ACTION_CODES = Object.freeze(["create", "update", "archive", "setting_update", "backup", "restore"]);

// An id filter kept when it is a number above 0, else null.
function positive_id_or_null(value) {
  return typeof value === "number" && value > 0 ? value : null;
}

// The filters as they are sent: the five texts trimmed (null when empty), the two ids
// only when above 0. A new record; the given one is left as it is.
export function normalize_audit_filters(filters) {
  return {
    startDate: trimmed_or_null(filters.startDate),
    endDate: trimmed_or_null(filters.endDate),
    actorStaffId: positive_id_or_null(filters.actorStaffId),
    entityType: trimmed_or_null(filters.entityType),
    action: trimmed_or_null(filters.action),
    userId: positive_id_or_null(filters.userId),
    keyword: trimmed_or_null(filters.keyword),
  };
}

// The first failure of normalised filters' dates, or null when they pass.
export function audit_filter_failure(filters) {
  if (filters.startDate !== null && !is_valid_date_text(filters.startDate)) {
    return "開始日を正しい日付で入力してください。";
  }
  if (filters.endDate !== null && !is_valid_date_text(filters.endDate)) {
    return "終了日を正しい日付で入力してください。";
  }
  if (filters.startDate !== null && filters.endDate !== null && filters.endDate < filters.startDate) {
    return "終了日は開始日以降の日付にしてください。";
  }
  return null;
}

// "検索する": checks the draft filters and, when they pass, applies and reads them. A
// refusal leaves the applied filters and the list as they were; it and a failed read
// are brought into view with the button.
async function search_audit_logs() {
  const { audit } = page.state;
  const normalized = normalize_audit_filters(audit.draftFilters);
  const failure = audit_filter_failure(normalized);
  if (failure !== null) {
    audit.errorMessage = failure;
    render_app({ reveal: outcome_boxes("search-audit") });
    return;
  }
  audit.filters = normalized;
  await load_audit_logs({ reveal: outcome_boxes("search-audit") });
}

// Reads one entry and shows it in the detail dialog; a failure opens no dialog, and so
// does a reply that comes after the user left the view or the page was locked.
export const open_audit_detail = guarded("audit-detail", async (id) => {
  const state = page.state;
  state.audit.errorMessage = "";
  render_app();
  const { wanted, reply: detail, failure } = await read_with_ticket("audit-detail", () => commands.get_audit_log(id), {
    view: true,
  });
  if (!wanted) return;
  if (failure) state.audit.errorMessage = error_message_of(failure.error);
  else open_dialog(state, { type: "audit-detail", detail });
  render_app({ reveal: failure !== null ? outcome_boxes("search-audit") : null });
});

// A select bound to the audit filter `key`, led by "すべて".
function filter_select(key, options_html) {
  return `<select data-audit-filter-field="${key}"><option value="">すべて</option>${options_html}</select>`;
}

// An input bound to the audit filter `key`, showing the draft value.
function filter_input(key, type, value, extra = "") {
  return `<input type="${type}" data-audit-filter-field="${key}" value="${escape_html(value ?? "")}"${extra}>`;
}

// The filter panel: the seven fields with the draft values, then search and clear.
function render_filter_panel(state) {
  const draft = state.audit.draftFilters;
  const staff_options = state.staffMembers.items
    .map((member) =>
      option(
        member.id,
        member.isArchived ? `${member.displayName}（無効）` : member.displayName,
        draft.actorStaffId !== null && member.id === draft.actorStaffId,
      ),
    )
    .join("");
  const user_options = state.users.items
    .map((user) =>
      option(user.id, `${user.userCode} ${user.displayName}`, draft.userId !== null && user.id === draft.userId),
    )
    .join("");
  const entity_options = ENTITY_TYPE_CODES.map((code) =>
    option(code, audit_entity_label(code), code === draft.entityType),
  ).join("");
  const action_options = ACTION_CODES.map((code) => option(code, audit_action_label(code), code === draft.action)).join("");
  const fields = [
    render_field("開始日", filter_input("startDate", "date", draft.startDate)),
    render_field("終了日", filter_input("endDate", "date", draft.endDate)),
    render_field("操作職員", filter_select("actorStaffId", staff_options)),
    render_field("対象種別", filter_select("entityType", entity_options)),
    render_field("操作種別", filter_select("action", action_options)),
    render_field("利用者", filter_select("userId", user_options)),
    render_field(
      "キーワード",
      filter_input("keyword", "search", draft.keyword, ' placeholder="概要や職員名で検索"'),
      false,
      null,
      true,
    ),
  ];
  return [
    '<section class="filter-panel" aria-labelledby="audit-filter-title">',
    '<div class="panel-header"><h3 id="audit-filter-title">履歴の条件</h3><span class="sample-label">新しい順</span></div>',
    `<form class="form-grid compact" data-form="audit-filters">${fields.join("")}</form>`,
    '<div class="button-row">',
    render_button("primary-button", "検索する", 'data-action="search-audit"'),
    render_button("plain-button", "条件をクリア", 'data-action="clear-audit-filters"'),
    "</div>",
    "</section>",
  ].join("");
}

// The list panel: the count, then the table or the empty note. While a read runs the
// previous rows stay.
function render_list_panel(audit) {
  const header = `<div class="panel-header"><h3>履歴一覧</h3><span class="sample-label">${audit.items.length}件</span></div>`;
  if (!audit.loading && audit.items.length === 0) {
    return `<section class="panel">${header}<div class="empty-state">条件に一致する操作履歴がありません。</div></section>`;
  }
  const rows = audit.items
    .map((item) =>
      [
        "<tr>",
        `<td>${escape_html(item.occurredAt)}</td>`,
        `<td title="${escape_html(item.actorStaffNameSnapshot)}">${escape_html(item.actorStaffNameSnapshot)}</td>`,
        `<td>${escape_html(audit_entity_label(item.entityType))}</td>`,
        `<td>${escape_html(audit_action_label(item.action))}</td>`,
        `<td title="${escape_html(item.summary)}">${escape_html(item.summary)}</td>`,
        `<td>${render_button("small-button", "詳細を見る", `data-audit-detail="${escape_html(item.id)}"`)}</td>`,
        "</tr>",
      ].join(""),
    )
    .join("");
  return [
    `<section class="panel">${header}<div class="table-wrap"><table>`,
    "<thead><tr><th>日時</th><th>操作職員</th><th>対象</th><th>操作</th><th>概要</th><th>詳細</th></tr></thead>",
    `<tbody>${rows}</tbody></table></div></section>`,
  ].join("");
}

// The audit view.
export function render_audit_view(state) {
  const { audit } = state;
  return [
    '<h2 id="screen-title">操作履歴</h2>',
    '<p class="subtext">誰が、いつ、どのデータを登録・変更・無効化したかを確認します。履歴は通常操作では編集・削除できません。</p>',
    `<div class="button-row top-actions">${render_button("secondary-button", "管理・設定へ戻る", 'data-nav="settings"')}</div>`,
    render_filter_panel(state),
    audit.errorMessage ? render_error_block("操作履歴を表示できませんでした", audit.errorMessage, { outcome: "audit-error" }) : "",
    audit.loading ? render_loading_box("検索中", "操作履歴を確認しています。") : "",
    render_list_panel(audit),
    '<div class="warning-box" role="note"><strong>履歴について</strong><span>この履歴は業務確認用です。完全な法的監査証跡を保証するものではありません。</span></div>',
  ].join("");
}

// The body of the detail dialog: the entry's facts, the comparison and "閉じる".
export function render_audit_detail_body(state) {
  const detail = state.dialog.detail ?? {};
  const facts = [
    render_fact("日時", detail.occurredAt),
    render_fact("操作職員", detail.actorStaffNameSnapshot),
    render_fact("対象", audit_entity_label(detail.entityType)),
    render_fact("操作", audit_action_label(detail.action)),
    render_fact("概要", detail.summary),
  ];
  if (detail.recordDate) facts.push(render_fact("記録日", detail.recordDate));
  if (detail.userDisplayNameSnapshot) facts.push(render_fact("利用者", detail.userDisplayNameSnapshot));
  if (detail.reason) facts.push(render_fact("理由", detail.reason));
  facts.push(render_fact("アプリバージョン", detail.appVersion));
  return [
    `<dl class="db-status-list">${facts.join("")}</dl>`,
    "<h3>変更内容</h3>",
    render_audit_diff(detail),
    `<div class="button-row end">${render_button("primary-button", "閉じる", 'data-action="close-dialog"')}</div>`,
  ].join("");
}

provide_view("audit", render_audit_view);
provide_dialog("audit-detail", { title: "操作履歴の詳細", wide: true, body: render_audit_detail_body });
provide_click_marks({
  "data-audit-detail": (element) => {
    const id = id_of(element.getAttribute("data-audit-detail"));
    if (id === null) return false;
    open_audit_detail(id);
    return true;
  },
});
provide_actions({
  "search-audit": () => search_audit_logs(),
  "clear-audit-filters": () => {
    clear_audit_filters(page.state);
    return load_audit_logs({ reveal: outcome_boxes("clear-audit-filters") });
  },
});
