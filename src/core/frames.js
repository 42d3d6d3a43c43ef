// The two frames around every screen: the reduced frame of the start-up, password
// setup, unlock and initial-staff screens, and the main shell with its header,
// navigation, operator line, lock button, notice band, toast and dialog layer.
import { APP_VERSION, PRIVACY_NOTICE_TEXT, PRODUCT_NAME } from "../shared/constants.js";
import { render_dialog } from "./dialogs.js";
import { escape_html, render_button, render_error_block } from "./html.js";
import { NAV_ITEMS, VIEW_TITLES } from "../shared/view_names.js";
import { outcome_mark } from "../shared/outcome_boxes.js";

// The version shown in the header: the application information's, or the built-in one.
function shown_version(state) {
  const info = state.appInfo.value;
  return info ? info.version : APP_VERSION;
}

// The version line and the product heading.
function render_brand(state) {
  return `<div><p class="app-kicker">v${escape_html(shown_version(state))}</p><h1>${escape_html(PRODUCT_NAME)}</h1></div>`;
}

const notice_band = `<p class="global-notice" role="note">${PRIVACY_NOTICE_TEXT}</p>`;

// ` inert` for the header behind an open dialog: its navigation, operator and lock
// buttons, the ways out of a view, take no focus, clicks or keys while the dialog holds
// the keyboard. The main area is kept out of reach by the backdrop and by the dialog's
// own focus rules (dialog_focus.js) rather than by `inert`: making it inert restyles
// every element of a long list, about a quarter of a second for 10,000 rows. (The
// reduced frame's main area, the small initial-staff form, is made inert.)
function behind(dialog_html) {
  return dialog_html ? " inert" : "";
}

// `html` with its screen heading able to take the focus from script (not by Tab): where
// the control a person used is gone, the focus goes to the view's title (focus_return.js).
function focusable_title(html) {
  return html.replace('<h2 id="screen-title">', '<h2 id="screen-title" tabindex="-1">');
}

// The reduced frame around `content_html`, with the dialog layer `dialog_html` (the
// initial-staff screen's) last.
export function render_auth_frame(state, content_html, dialog_html = "") {
  const inert = behind(dialog_html);
  return [
    '<div class="app-shell auth-shell">',
    `<header class="app-header"${inert}>${render_brand(state)}</header>`,
    notice_band,
    `<main class="main-content auth-content" aria-labelledby="screen-title"${inert}>${focusable_title(content_html)}</main>`,
    dialog_html,
    "</div>",
  ].join("");
}

// The navigation bar, the current view's button marked active.
function render_navigation(state) {
  const buttons = NAV_ITEMS.map((item) => {
    const active = item.view === state.view ? ' class="is-active"' : "";
    return `<button type="button"${active} data-nav="${escape_html(item.view)}">${escape_html(item.label)}</button>`;
  }).join("");
  return `<nav class="main-nav" aria-label="メニュー">${buttons}</nav>`;
}

// The operator line: who acts as the author of changes, and the button to change it.
function render_operator_line(state) {
  const operator = state.auth.currentOperator;
  const name = operator ? escape_html(operator.staffNameSnapshot) : "未選択";
  const button = render_button(
    "secondary-button operator-button",
    operator ? "職員変更" : "操作職員を選択",
    'data-action="open-operator-dialog"',
  );
  return `<div class="operator-status" role="note"><span>操作職員: <strong>${name}</strong></span>${button}</div>`;
}

// The main shell around `view_html`, the markup of the current view.
export function render_shell(state, view_html) {
  const dialog_html = render_dialog(state);
  const inert = behind(dialog_html);
  const toast = state.message ? `<div class="toast" role="status"${outcome_mark("notice")}>${escape_html(state.message)}</div>` : "";
  const operator_error = state.auth.operatorError
    ? render_error_block("操作職員を確認してください", state.auth.operatorError, { extra_class: "global-error", outcome: "operator-error" })
    : "";
  const label = Object.hasOwn(VIEW_TITLES, state.view) ? VIEW_TITLES[state.view] : "";
  return [
    '<div class="app-shell">',
    `<header class="app-header"${inert}>`,
    render_brand(state),
    '<div class="header-actions">',
    render_navigation(state),
    render_operator_line(state),
    render_button("secondary-button lock-button", "ロックする", 'data-action="manual-lock"'),
    "</div>",
    "</header>",
    notice_band,
    toast,
    operator_error,
    '<main class="main-content" aria-labelledby="screen-title">',
    `<div class="screen-heading"><p class="screen-label">${escape_html(label)}</p></div>`,
    focusable_title(view_html),
    "</main>",
    dialog_html,
    "</div>",
  ].join("");
}
