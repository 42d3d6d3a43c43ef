// The dialog layer: at most one modal dialog, named by `state.dialog.type`, drawn over
// the main shell or the initial-staff screen inside one common frame (the close question
// may stand over another). Dialogs open and close only by changing the state; neither
// Escape nor a click on the backdrop closes one. Each kind is defined whole (heading,
// width, body) by the module whose flows open it, through provide_dialog; the layer's
// own kind, defined at the end of this file, is the unsaved-input question that leaving
// a view or closing the window asks.
import { dialog_definition, provide_dialog } from "./registries.js";
import { escape_html, render_button, render_button_row } from "./html.js";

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

// The record of the dialog of kind `type` in the layer, open or covered by the close
// question, or null when the layer holds none.
export function dialog_of_kind(state, type) {
  return dialog_stack(state.dialog).find((record) => record.type === type) ?? null;
}

// True when a dialog is open.
export function dialog_is_open(state) {
  return state.dialog.type !== "none";
}

// The layer of the dialog `record` inside its frame, labelled by its own heading, whose
// id is `title_id`. A covered dialog's layer is inert: the one over it holds the
// keyboard. The dialog can take the focus itself (dialog_focus.js), but Tab never stops
// on it. The bodies read the dialog from the state, so a covered one is drawn from the
// state with its record.
function render_dialog_layer(state, record, covered, title_id) {
  const type = record.type;
  const kind = dialog_definition(type);
  const body = kind.body;
  const modal_class = kind.wide ? "modal wide-modal" : "modal";
  const shown = record === state.dialog ? state : { ...state, dialog: record };
  const inert = covered ? " inert" : "";
  return `<div class="modal-backdrop" role="presentation"${inert}><section class="${modal_class}" role="dialog" aria-modal="true" aria-labelledby="${title_id}" tabindex="-1"><h2 id="${title_id}">${escape_html(kind.title)}</h2>${body(shown)}</section></div>`;
}

// The markup of the open dialog inside its frame, after those it stands over (the
// bottom one first), or nothing when none is open. The open one is the layer's last.
// Each heading's id is `KIND-title`, and for a dialog over another of its kind (the
// window's close question over the question of a move) `KIND-title-2` and on, so every
// id stays unique while dialogs stack.
export function render_dialog(state) {
  const stack = dialog_stack(state.dialog).reverse();
  const seen = new Map();
  return stack
    .map((record) => {
      const count = (seen.get(record.type) ?? 0) + 1;
      seen.set(record.type, count);
      const title_id = count === 1 ? `${record.type}-title` : `${record.type}-title-${count}`;
      return render_dialog_layer(state, record, record !== state.dialog, title_id);
    })
    .join("");
}

// The unsaved-input warning: stay with the input, or leave it. Asked before the window
// closes, leaving it ends the application.
function render_unsaved_dialog_body(state) {
  const [question, leave_label, leave_action] = state.dialog.closing
    ? ["アプリを終了しますか？", "終了する", "close-window-without-save"]
    : ["画面を移動しますか？", "移動する", "leave-without-save"];
  return [
    `<p>入力内容が保存されていません。${question}</p>`,
    render_button_row([
      render_button("plain-button", "入力を続ける", 'data-action="close-dialog"'),
      render_button("danger-button", leave_label, `data-action="${leave_action}"`),
    ]),
  ].join("");
}

provide_dialog("unsaved", { title: "未保存の入力があります", body: render_unsaved_dialog_body });
