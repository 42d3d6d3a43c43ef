// The dialog layer: at most one modal dialog, named by `state.dialog.type`, drawn over
// the main shell or the initial-staff screen inside one common frame. Dialogs open and
// close only by changing the state; neither Escape nor a click on the backdrop closes
// one. The bodies of the core's own kinds are in dialog_bodies.js; a view module
// provides the bodies of the kinds only its flows open (audit detail, sample data,
// restore, duplicate, future date).
import { dialog_body } from "./registries.js";
import { escape_html, render_button } from "./html.js";
import {
  render_archive_dialog_body,
  render_operator_dialog_body,
  render_setup_guide_body,
  render_trial_notice_body,
  render_unsaved_dialog_body,
} from "../screens/dialog_bodies.js";

// Every kind: its heading, whether it is wide, and the body of the core's own kinds.
export const DIALOG_KINDS = Object.freeze({
  archive: { title: "無効化確認", wide: false, body: render_archive_dialog_body },
  operator: { title: "操作職員の選択", wide: false, body: render_operator_dialog_body },
  "audit-detail": { title: "操作履歴の詳細", wide: true, body: null },
  "trial-notice": { title: "利用上のご案内", wide: false, body: render_trial_notice_body },
  "setup-guide": { title: "初回セットアップ案内", wide: true, body: render_setup_guide_body },
  "sample-data": { title: "サンプルデータ投入確認", wide: false, body: null },
  "restore-backup": { title: "復元前の確認", wide: false, body: null },
  duplicate: { title: "二重登録の可能性があります", wide: false, body: null },
  "future-date": { title: "記録日が未来日です", wide: false, body: null },
  unsaved: { title: "未保存の入力があります", wide: false, body: render_unsaved_dialog_body },
});

// The closed state of the layer.
export function no_dialog() {
  return { type: "none" };
}

// A record and the records it stands over (`under`), top first.
function dialog_stack(dialog) {
  const stack = [];
  for (let record = dialog; record && record.type !== "none"; record = record.under) stack.push(record);
  return stack;
}

// Puts `next` in the layer in place of the open dialog's record. Every record that the
// layer no longer holds (the open one and those it stood over, unless `next` stands
// over them) and that carries `ended` (a function) is told that it ended, whichever way
// it did.
function replace_dialog(state, next) {
  const kept = new Set(dialog_stack(next));
  const gone = dialog_stack(state.dialog).filter((record) => !kept.has(record));
  state.dialog = next;
  for (const record of gone) if (typeof record.ended === "function") record.ended();
}

// Opens `dialog` (a record with its `type` and the kind's fields), replacing whatever
// dialog was open. The caller draws.
export function open_dialog(state, dialog) {
  replace_dialog(state, dialog);
}

// Opens `dialog` over the open dialog, which stays as it is (its typed text, its
// record) behind it until `give_back_covered_dialog`; without an open dialog it simply
// opens. The caller draws.
export function open_dialog_over(state, dialog) {
  replace_dialog(state, { ...dialog, under: dialog_is_open(state) ? state.dialog : null });
}

// Ends the open dialog and shows the one it stood over again, as it was; false (and
// nothing changed) when it stood over none. The caller draws.
export function give_back_covered_dialog(state) {
  const under = state.dialog?.under;
  if (!under) return false;
  replace_dialog(state, under);
  return true;
}

// Closes the open dialog and any it stood over. The caller draws.
export function close_dialog(state) {
  replace_dialog(state, no_dialog());
}

// Ends the dialog of kind `type` where it is still in the layer: open, it closes; covered
// (a reply that ends it came while the close question stood over it), it is taken out
// from under the question, which then gives back nothing of it. A dialog of another kind
// the person opened meanwhile stays. The caller draws.
export function close_dialog_of_kind(state, type) {
  if (state.dialog.type === type) {
    close_dialog(state);
    return;
  }
  for (let above = state.dialog; above?.under; above = above.under) {
    const record = above.under;
    if (record.type !== type) continue;
    above.under = record.under;
    if (typeof record.ended === "function") record.ended();
    return;
  }
}

// True when a dialog is open.
export function dialog_is_open(state) {
  return state.dialog.type !== "none";
}

// The layer of the dialog `record` inside its frame, or nothing for no known kind. A
// covered dialog's layer is inert: the one over it holds the keyboard. The dialog can
// take the focus itself (dialog_focus.js), but Tab never stops on it. The bodies read
// the dialog from the state, so a covered one is drawn from the state with its record.
function render_dialog_layer(state, record, covered) {
  const type = record?.type;
  if (!type || type === "none" || !Object.hasOwn(DIALOG_KINDS, type)) return "";
  const kind = DIALOG_KINDS[type];
  const body = kind.body ?? dialog_body(type);
  const modal_class = kind.wide ? "modal wide-modal" : "modal";
  const title_id = `${type}-title`;
  const shown = record === state.dialog ? state : { ...state, dialog: record };
  const inert = covered ? " inert" : "";
  return `<div class="modal-backdrop" role="presentation"${inert}><section class="${modal_class}" role="dialog" aria-modal="true" aria-labelledby="${title_id}" tabindex="-1"><h2 id="${title_id}">${escape_html(kind.title)}</h2>${body(shown)}</section></div>`;
}

// The markup of the open dialog inside its frame, after those it stands over (the
// bottom one first), or nothing when none is open. The open one is the layer's last.
export function render_dialog(state) {
  const stack = dialog_stack(state.dialog).reverse();
  return stack.map((record) => render_dialog_layer(state, record, record !== state.dialog)).join("");
}
