# The first start of the page in the real window, driven through WebKitWebDriver and the
# automation test build: the password setup, the usage notice, the initial staff member
# and the setup guide lead to the main shell, exactly as a user would go. Sourced by
# run_window_checks.sh after its own WebDriver checks; it uses that script's helpers
# (fresh_home, wait_for, pass, fail, expect_equal, driver_post, run_script), its
# WebKitWebDriver and the session helpers of session.sh.

readonly first_start_password="tv-window-check-2024"
readonly first_start_staff="窓口職員"

# The element id of the first element matching CSS selector $1, or nothing.
find_element() {
  driver_post /element "$(jq -nc --arg v "$1" '{using: "css selector", value: $v}')" |
    jq -r '.["element-6066-11e4-a52e-4f735466cecf"] // empty' 2>/dev/null
}

# Types text $2 into the element matching $1, as key presses of the window.
type_into() {
  local element
  element="$(find_element "$1")"
  [[ -n "$element" ]] || return 1
  driver_post "/element/$element/value" "$(jq -nc --arg t "$2" '{text: $t}')" >/dev/null
}

# Clicks the element matching $1 as a user would.
click_on() {
  local element
  element="$(find_element "$1")"
  [[ -n "$element" ]] || return 1
  driver_post "/element/$element/click" '{}' >/dev/null
}

# True when the current screen's heading reads $1.
title_is() {
  [[ "$(run_script 'const h = document.getElementById("screen-title"); return h ? h.textContent.trim() : null')" == "$(jq -nc --arg t "$1" '$t')" ]]
}

# True when the current view's screen label reads $1.
view_is() {
  [[ "$(run_script 'const h = document.querySelector(".screen-label"); return h ? h.textContent.trim() : null')" == "$(jq -nc --arg t "$1" '$t')" ]]
}

# True when an element matches $1.
shown() {
  [[ "$(run_script "return document.querySelector($(jq -nc --arg s "$1" '$s')) !== null")" == true ]]
}

# True when an element matching $1 stands and its text contains $2.
text_shown() {
  [[ "$(run_script "const e = document.querySelector($(jq -nc --arg s "$1" '$s'));
    return e !== null && e.textContent.includes($(jq -nc --arg t "$2" '$t'))")" == true ]]
}

# True when no dialog is open.
no_dialog_shown() {
  ! shown ".modal-backdrop"
}

# Passes check $1 when step $2.. succeeds within 20 seconds.
step() {
  local name="$1"
  shift
  if wait_for 20 "$@"; then pass "$name"; else fail "$name" "$(run_script 'return document.getElementById("app").innerText.slice(0, 300)')"; return 1; fi
}

first_start_in_window() {
  step "the first start shows the password setup in the window" title_is "最初にパスワードを設定してください" || return
  type_into '[data-auth-field="setupPassword"]' "$first_start_password"
  type_into '[data-auth-field="setupConfirmation"]' "$first_start_password"
  click_on '[data-action="setup-password"]'
  step "setting the password shows the usage notice" shown "#trial-notice-title" || return
  step "the initial-staff screen stands behind the notice" title_is "最初の職員を登録してください" || return
  click_on '[data-action="acknowledge-trial-notice"]'
  step "acknowledging closes the notice" no_dialog_shown || return
  type_into '[data-staff-field="displayName"]' "$first_start_staff"
  click_on '[data-action="save-initial-staff"]'
  step "registering the first staff member shows the setup guide" shown "#setup-guide-title" || return
  click_on '[data-action="setup-guide-later"]'
  step "choosing later closes the setup guide" no_dialog_shown || return
  step "the main shell shows the home view" view_is "ホーム" || return

  local facts
  facts="$(run_script 'return {
    toast: document.querySelector(".toast")?.textContent.trim() ?? null,
    operator: document.querySelector(".operator-status strong")?.textContent.trim() ?? null,
    nav: [...document.querySelectorAll(".main-nav button")].map((b) => b.textContent.trim()),
    dialog: document.querySelector(".modal-backdrop") !== null,
    guide: localStorage.getItem("torva-nelis-quamo-setup-guide:1.0.0"),
  }')"
  expect_equal "the shell greets, names the operator and offers its menu" "$(jq -Sc . <<<"$facts")" \
    "$(jq -Snc --arg s "$first_start_staff" '{toast: "最初の職員を登録しました。", operator: $s,
      nav: ["ホーム", "記録一覧", "新規記録", "利用者一覧", "CSV出力", "管理・設定"],
      dialog: false, guide: "acknowledged"}')"
}

if [[ ! -x "$automation_bin" ]]; then
  fail "the first start runs in the window" "$automation_bin is missing"
elif [[ -z "$driver" ]] || ! driver_up; then
  fail "the first start runs in the window" "WebKitWebDriver is not running"
else
  fresh_home first-start-page
  if open_session "a WebDriver session starts the test build for the first start" "the page loads for the first start"; then
    first_start_in_window
  fi
  end_session
fi
