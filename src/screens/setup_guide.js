// The setup guide, shown once per version the first time an operator is set. That it
// was seen is the one thing the page keeps in the web view's local storage; without
// usable storage the guide is simply never shown.
import { APP_VERSION, SETUP_GUIDE_KEY_PREFIX } from "../shared/constants.js";
import { dialog_is_open, open_dialog } from "../core/dialogs.js";
import { page } from "../core/page.js";
import { escape_html, render_button, render_button_row } from "../core/html.js";
import { provide_dialog } from "../core/registries.js";

const ACKNOWLEDGED = "acknowledged";

// The storage key: the prefix followed by the version of the application information,
// or the built-in version while none is held.
export function setup_guide_storage_key(state) {
  const info = state.appInfo.value;
  return SETUP_GUIDE_KEY_PREFIX + (info ? info.version : APP_VERSION);
}

// Opens the guide when an operator is set, no dialog is open and the guide of this
// version was not yet seen. The caller draws.
export function show_setup_guide_if_due() {
  const state = page.state;
  if (!state.auth.currentOperator || dialog_is_open(state)) return;
  let stored;
  try {
    stored = globalThis.localStorage.getItem(setup_guide_storage_key(state));
  } catch {
    return;
  }
  if (stored === ACKNOWLEDGED) return;
  open_dialog(state, { type: "setup-guide" });
}

// Remembers that the guide of this version was seen; a failed write is ignored (the
// guide then shows again next time).
export function acknowledge_setup_guide() {
  try {
    globalThis.localStorage.setItem(setup_guide_storage_key(page.state), ACKNOWLEDGED);
  } catch {
    // Nothing to do: the guide shows again next time.
  }
}

// The items of the setup guide, in their order.
const SETUP_GUIDE_ITEMS = Object.freeze([
  "必要な職員を職員管理で追加する",
  "利用者管理で利用者を登録する",
  "必要なら試作用メニューからサンプルデータを利用する",
  "バックアップを作成する",
  "WindowsのBitLockerまたはデバイス暗号化を確認する",
]);

// The setup guide: what to do before daily use, and three ways on, each of which
// stores that the guide was seen.
function render_setup_guide_body() {
  const items = SETUP_GUIDE_ITEMS.map((item) => `<li>${escape_html(item)}</li>`).join("");
  return [
    "<p>日常利用を始める前に、次の項目を確認してください。</p>",
    `<ul class="plain-list">${items}</ul>`,
    render_button_row([
      render_button("secondary-button", "職員管理を開く", 'data-action="setup-guide-staff"'),
      render_button("secondary-button", "利用者登録を開く", 'data-action="setup-guide-user"'),
      render_button("primary-button", "あとで行う", 'data-action="setup-guide-later"'),
    ]),
  ].join("");
}

provide_dialog("setup-guide", { title: "初回セットアップ案内", wide: true, body: render_setup_guide_body });
