# A long record list and the record form's sticky save bar in the real window, driven
# through WebKitWebDriver and the automation test build, with real key presses (xdotool):
# 10,000 records listed draw only the rows near the viewport with the whole table's row
# count; the End key scrolls to the last row, whose edit button opens that very record;
# Tab walks the rows' buttons in order past the rows drawn at first, and Shift+Tab from
# the page's top comes back in at the last row; every field of the record form reached
# by Tab stands wholly above the save bar with its hint, and the bar stands in the window
# (the error list shown, scrolled to the top, after a save), at 960x720 and at 800x600;
# the selects are drawn by the page (white, the inputs' border and height, not the GTK
# theme's grey), an empty date or time input shows nothing that reads as a value and a
# filled one its value, set by keys; and every control of the security view, a form
# without a save bar, stands wholly in the window with its label and hint as Tab and
# Shift+Tab reach it, and the automatic lock's save pressed by Enter, whose status line
# stands too far above the button for both to show, leaves the focus in sight, on that
# line; and every field of the user form, its date inputs with it, above its save bar,
# at both sizes. Sourced by run_window_checks.sh after the first
# start; it uses that script's helpers, those of session.sh and test_host.sh, and those
# of first_start_window_check.sh (find_element, click_on, view_is, shown, step).

readonly long_list_rows=10000
readonly long_list_password="tv-window-check-2024"

# Makes the data folder $1: a password, one operator, one user, one record through the
# test host, then copies of that record written straight into the database file (the
# commands would take minutes). Prints the operator's staff id.
make_long_list_data() {
  local folder="$1"
  start_host_with_staff long-list "$folder" "$long_list_password" || return 1
  local staff="$host_staff" user today
  user="$(host_call create_user '{"input":{"displayName":"利用者長","realName":"","kana":"","note":"","status":"active","startDate":"","endDate":""}}' | jq -r '.value.id')"
  today="$(date +%Y-%m-%d)"
  host_call create_support_record "$(jq -nc --argjson u "$user" --argjson s "$staff" --arg d "$today" '{input: {
    userId: $u, recordDate: $d, attendanceCode: "present", startTime: "10:00", endTime: "15:00",
    workContent: "軽作業", conditionCode: "good", moodCode: "stable", personWords: "", achievements: "",
    difficulties: "", staffSupport: "", nextNote: "", staffId: $s, expectedUpdatedAt: null}}')" >/dev/null
  stop_test_host
  local columns="user_id, record_date, attendance_code, attendance_label, start_time, end_time, condition_code, condition_label, mood_code, mood_label, staff_id, staff_name_snapshot"
  sqlite3 "$folder/$db_name" "WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM n WHERE x < $long_list_rows)
    INSERT INTO support_records ($columns, work_content, duplicate_key)
    SELECT $columns, '軽作業 ' || x, 'copy-' || x FROM support_records, n WHERE support_records.id = 1;" || return 1
  echo "$staff"
}

# Presses key $1 in the application's window, as a person would.
press() {
  xdotool windowfocus --sync "$long_list_window" key --delay 20 "$@"
}

# Presses Enter on the control $1 (focused by script, which brings it into view) and,
# once the outcome box $2 stands, tells where the focus went: the outcome box or the
# action it is on, and whether it stands whole in the window, as JSON.
focus_after_enter() {
  run_script "document.querySelector($(jq -nc --arg s "$1" '$s')).focus(); return true" >/dev/null
  press Return
  wait_for 10 shown "$2" || true
  sleep 0.3
  run_script 'const a = document.activeElement; const r = a.getBoundingClientRect();
    return { on: a.getAttribute("data-outcome") ?? a.getAttribute("data-action"), whole: r.top > -1 && r.bottom < innerHeight + 1 }'
}

# The focused row's place and whether its edit button has the focus, as JSON.
focused_row() {
  run_script 'const b = document.activeElement; const r = b && b.closest("tr[aria-rowindex]");
    return r ? { index: Number(r.getAttribute("aria-rowindex")), edit: b.hasAttribute("data-record-edit") } : null'
}

# True once the record list shows its rows.
list_drawn() {
  [[ "$(run_script 'return document.querySelector("tbody[data-row-window] tr[aria-rowindex=\"2\"]") !== null')" == true ]]
}

# True when the last row stands wholly in the viewport, the row before it drawn too.
last_row_in_view() {
  [[ "$(run_script 'const r = document.querySelector("tr[aria-rowindex=\"10001\"]"); const b = r && r.getBoundingClientRect();
    return !!b && b.top >= 0 && b.bottom <= window.innerHeight && document.querySelector("tr[aria-rowindex=\"10000\"]") !== null')" == true ]]
}

# The record form's fields reached by Tab from its first field that do not stand wholly
# above the save bar, their hints included: a JSON list of field names (empty when none
# is covered).
covered_form_fields() {
  run_script 'document.querySelector("[data-record-field=\"recordDate\"]").focus(); return true' >/dev/null
  local covered="[]" facts
  for _ in $(seq 1 60); do
    facts="$(run_script 'const c = document.activeElement; const bar = document.querySelector(".form-actions");
      if (!c || !bar || bar.contains(c) || !c.closest(".stacked-form")) return null;
      const box = c.getBoundingClientRect(); const bottom = (c.closest(".field") || c).getBoundingClientRect().bottom;
      return { name: c.getAttribute("data-record-field"), covered: box.top < 0 || bottom > bar.getBoundingClientRect().top }')"
    [[ "$facts" == null ]] && break
    if [[ "$(jq -r '.covered' <<<"$facts")" == true ]]; then covered="$(jq -c --argjson f "$facts" '. + [$f.name]' <<<"$covered")"; fi
    press Tab
  done
  echo "$covered"
}

# Where the save bar stands out of the window, as JSON: null when it stands wholly in it.
bar_outside_window() {
  run_script 'const b = document.querySelector(".form-actions").getBoundingClientRect();
    return b.top >= 0 && b.bottom <= window.innerHeight + 0.5 ? null : { top: b.top, bottom: b.bottom, window: window.innerHeight }'
}

# The places of the new-record form at which the save bar does not stand wholly in the
# window, as a JSON list (empty when it always does): the form scrolled to its top, with
# the error list shown at the top and halfway down, and after a save of a record on day
# $1 of January (the saved panel above the form), at the top.
bar_misplaced() {
  local misplaced="[]" where
  check_bar() {
    sleep 0.3
    where="$(bar_outside_window)"
    [[ "$where" == null ]] || misplaced="$(jq -c --arg w "$1" --argjson b "$where" '. + [{when: $w} + $b]' <<<"$misplaced")"
  }
  run_script 'window.scrollTo(0, 0); return true' >/dev/null
  check_bar "the empty form"
  click_on '.form-actions [data-action="show-errors"]'
  wait_for 10 shown ".error-summary"
  check_bar "the error list shown"
  run_script 'window.scrollTo(0, document.documentElement.scrollHeight / 2); return true' >/dev/null
  check_bar "halfway down"
  run_script 'window.scrollTo(0, 0); return true' >/dev/null
  check_bar "the error list shown, at the top"
  local user staff
  user="$(run_script 'return document.querySelector("[data-record-field=\"userId\"] option[value]:not([value=\"\"])").value')"
  staff="$(run_script 'return document.querySelector("[data-record-field=\"staffId\"] option[value]:not([value=\"\"])").value')"
  run_script "const set = (name, value) => { const c = document.querySelector('[data-record-field=\"' + name + '\"]');
      c.value = value; c.dispatchEvent(new Event('input', { bubbles: true })); };
    set('recordDate', '2026-01-0$1'); set('userId', $user); set('attendanceCode', 'present'); set('startTime', '10:00');
    set('endTime', '15:00'); set('staffId', $staff); set('conditionCode', 'good'); set('moodCode', 'stable');
    set('workContent', '軽作業'); return true" >/dev/null
  click_on '.form-actions [data-action="save-record-new"]'
  if wait_for 20 shown '[data-action="record-save-continue"]'; then
    check_bar "after a save"
    run_script 'window.scrollTo(0, 0); return true' >/dev/null
    check_bar "after a save, at the top"
    click_on '[data-action="record-save-continue"]'
  else
    misplaced="$(jq -c '. + [{when: "the save did not end in the saved panel"}]' <<<"$misplaced")"
  fi
  echo "$misplaced"
}

# The controls of the view reached by key $1 (Tab or shift+Tab) from the control matching
# $2, until the focus leaves the view's main area, as JSON: {cut: [the names of those
# that did not stand wholly in the window with their label and hint, above the save bar
# of a form they come before], walked: how many times the focus moved (a date input
# takes one Tab for each of its fields)}.
cut_view_controls() {
  run_script "document.querySelector($(jq -nc --arg s "$2" '$s')).focus(); return true" >/dev/null
  local cut="[]" facts walked=0
  for _ in $(seq 1 60); do
    sleep 0.1
    facts="$(run_script 'const c = document.activeElement;
      if (!c || !c.closest("main.main-content")) return null;
      const box = (c.closest(".field") || c).getBoundingClientRect();
      const bar = document.querySelector(".form-actions");
      const bottom = bar && c.compareDocumentPosition(bar) & Node.DOCUMENT_POSITION_FOLLOWING
        ? bar.getBoundingClientRect().top : document.documentElement.clientHeight;
      return { name: [...c.attributes].find((a) => a.name.startsWith("data-"))?.value ?? c.tagName,
        cut: box.top < 0 || box.bottom > bottom }')"
    [[ "$facts" == null ]] && break
    walked=$((walked + 1))
    if [[ "$(jq -r '.cut' <<<"$facts")" == true ]]; then cut="$(jq -c --argjson f "$facts" '. + [$f.name]' <<<"$cut")"; fi
    press "$1"
  done
  jq -nc --argjson c "$cut" --argjson w "$walked" '{cut: $c, walked: $w}'
}

# How many pixels the window paints inside the control matching $1, 3 px in from its
# border (its left padding only with $2 = padding), the control scrolled into view and
# the focus taken off it.
painted_inside() {
  local rect
  rect="$(run_script "const c = document.querySelector($(jq -nc --arg s "$1" '$s'));
    document.activeElement.blur(); c.scrollIntoView({ block: 'center' });
    const b = c.getBoundingClientRect(); const left = Math.ceil(b.left) + 3; const top = Math.ceil(b.top) + 3;
    const width = '${2:-}' === 'padding' ? 8 : Math.floor(b.right) - 3 - left;
    return [left, top, width, Math.floor(b.bottom) - 3 - top].join(' ')" | jq -r .)"
  sleep 0.3
  # shellcheck disable=SC2086 # the rectangle's four numbers
  "$work/painted_pixels" "$long_list_window" $rect
}

# Sets the date or time input matching $1 to a value by keys alone, whatever order the
# locale gives its fields: Up in each field in turn (an empty field takes its first value).
set_by_keys() {
  run_script "document.querySelector($(jq -nc --arg s "$1" '$s')).focus(); return true" >/dev/null
  press Up Right Up Right Up
}

# How the new-record form draws its selects and its date and time inputs, as JSON: the
# distinct looks of its selects, the distinct heights of its selects and inputs (all
# should have a text input's), what is painted in a select's left padding, inside the
# empty date and time inputs, and inside them once keys gave them a value, with those
# values. The separators between the fields of a date or time ("/", ":") are hidden
# while it is looked at: they show in an empty input on purpose. The keys leave the form
# with unsaved input.
drawn_form_controls() {
  local looks empty_date empty_time ground filled_date filled_time values
  looks="$(run_script 'const form = document.querySelector(".stacked-form");
    const look = (s) => ({ appearance: s.appearance, background: s.backgroundColor,
      border: [...new Set(["Top", "Right", "Bottom", "Left"].map((side) =>
        [s["border" + side + "Width"], s["border" + side + "Style"], s["border" + side + "Color"]].join(" ")))] });
    return { selects: [...new Set([...form.querySelectorAll("select")].map((e) => JSON.stringify(look(getComputedStyle(e)))))].map((t) => JSON.parse(t)),
      heights: [...new Set([...form.querySelectorAll("select, input")].map((e) => e.getBoundingClientRect().height))] }')"
  ground="$(painted_inside '[data-record-field="userId"]' padding)"
  run_script 'const s = document.createElement("style"); s.id = "window-check-separators";
    s.textContent = "input::-webkit-datetime-edit-text { color: transparent }"; document.head.append(s); return true' >/dev/null
  empty_date="$(painted_inside '[data-record-field="recordDate"]')"
  empty_time="$(painted_inside '[data-record-field="startTime"]')"
  set_by_keys '[data-record-field="recordDate"]'
  set_by_keys '[data-record-field="startTime"]'
  filled_date="$(painted_inside '[data-record-field="recordDate"]')"
  filled_time="$(painted_inside '[data-record-field="startTime"]')"
  values="$(run_script 'document.getElementById("window-check-separators").remove();
    const value = (name) => document.querySelector("[data-record-field=\"" + name + "\"]").value;
    return { date: /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(value("recordDate")), time: /^[0-9]{2}:[0-9]{2}$/.test(value("startTime")) }')"
  jq -nc --argjson l "$looks" --argjson v "$values" --arg g "$ground" --arg ed "$empty_date" --arg et "$empty_time" \
    --arg fd "$filled_date" --arg ft "$filled_time" \
    '$l + {selectPadding: ($g | tonumber), emptyDate: ($ed | tonumber), emptyTime: ($et | tonumber),
      filledDate: (($fd | tonumber) > 0), filledTime: (($ft | tonumber) > 0), values: $v}'
}

long_list_in_window() {
  run_script "localStorage.setItem('torva-nelis-quamo-setup-guide:1.0.0', 'acknowledged'); return true" >/dev/null
  invoke_in_page "'unlock_app', { password: '$long_list_password' }" >/dev/null
  invoke_in_page "'set_current_operator', { staffId: $1 }" >/dev/null
  run_script 'location.reload(); return true' >/dev/null
  step "the unlocked window shows the home view" view_is "ホーム" || return
  step "the operator is chosen" shown ".operator-status strong" || return
  long_list_window="$(find_window)"

  click_on '[data-nav="records"]'
  step "the record list draws its first rows" list_drawn || return
  local facts
  facts="$(run_script 'const t = document.querySelector("table[aria-rowcount]");
    const rows = t.querySelectorAll("tbody tr[aria-rowindex]");
    return { rowcount: Number(t.getAttribute("aria-rowcount")), few: rows.length < 60,
      full: Math.abs(t.tBodies[0].getBoundingClientRect().height - 10000 * rows[0].getBoundingClientRect().height) < 2 }')"
  expect_equal "10,000 rows listed: the row count told, only the rows near the viewport drawn, the full height kept" \
    "$(jq -Sc . <<<"$facts")" '{"few":true,"full":true,"rowcount":10001}'

  run_script 'document.activeElement.blur(); return true' >/dev/null
  press End
  if wait_for 10 last_row_in_view; then pass "the End key scrolls to the last row"; else fail "the End key scrolls to the last row"; fi
  local id expected
  id="$(run_script 'return Number(document.querySelector("tr[aria-rowindex=\"10001\"] [data-record-edit]").getAttribute("data-record-edit"))')"
  expected="$(invoke_in_page "'get_support_record', { id: $id }" | jq -c '.resolved.workContent')"
  click_on 'tr[aria-rowindex="10001"] [data-record-edit]'
  local opened="[[ \"\$(run_script 'return document.querySelector(\"[data-record-field=workContent]\")?.value ?? null')\" == '$expected' ]]"
  if wait_for 20 view_is "支援記録編集" && wait_for 10 eval "$opened"; then
    pass "the last row's edit button opens that record"
  else
    fail "the last row's edit button opens that record" "$(run_script 'return document.querySelector("[data-record-field=workContent]")?.value ?? null') for $expected"
  fi

  click_on '[data-nav="records"]'
  step "back to the list" list_drawn || return
  run_script 'window.scrollTo(0, 0); document.querySelector("tr[aria-rowindex=\"2\"] [data-record-edit]").focus(); return true' >/dev/null
  press $(printf 'Tab %.0s' $(seq 1 80))
  expect_equal "80 Tabs from the first row's edit button reach the 41st row's edit button" "$(focused_row)" '{"index":42,"edit":true}'
  run_script 'window.scrollTo(0, 0); document.querySelector(".main-nav button").focus(); return true' >/dev/null
  local reached=""
  for _ in 1 2 3 4; do
    press shift+Tab
    if [[ "$(focused_row)" == '{"index":10001,"edit":false}' ]]; then reached=yes; break; fi
  done
  press shift+Tab
  if [[ -n "$reached" && "$(focused_row)" == '{"index":10001,"edit":true}' ]]; then
    pass "Shift+Tab from the page's top reaches the last row's buttons"
  else
    fail "Shift+Tab from the page's top reaches the last row's buttons" "$(focused_row)"
  fi

  click_on '[data-nav="record-new"]'
  step "the new-record form opens" view_is "支援記録登録" || return
  expect_equal "at 960x720 every field reached by Tab stands above the save bar, its hint too" "$(covered_form_fields)" "[]"
  expect_equal "at 960x720 the save bar stands in the window: error list, top, after a save" "$(bar_misplaced 1)" "[]"
  xdotool windowsize --sync "$long_list_window" 800 600
  sleep 0.5
  expect_equal "at 800x600 every field reached by Tab stands above the save bar, its hint too" "$(covered_form_fields)" "[]"
  expect_equal "at 800x600 the save bar stands in the window: error list, top, after a save" "$(bar_misplaced 2)" "[]"

  click_on '.main-nav [data-nav="settings"]'
  step "the settings hub opens" view_is "管理・設定" || return
  click_on '[data-nav="security"]'
  step "the security view opens" view_is "パスワードと自動ロック" || return
  local size input_height
  input_height="$(run_script 'return document.querySelector("[data-auth-field=\"currentPassword\"]").getBoundingClientRect().height')"
  for size in 800x600 960x720; do
    xdotool windowsize --sync "$long_list_window" "${size%x*}" "${size#*x}"
    sleep 0.5
    expect_equal "at $size every control of the security view reached by Tab stands whole in the window" \
      "$(cut_view_controls Tab 'main.main-content [data-nav="settings"]')" '{"cut":[],"walked":8}'
    expect_equal "at $size every control of the security view reached by Shift+Tab stands whole in the window" \
      "$(cut_view_controls shift+Tab '[data-action="clear-password-change"]')" '{"cut":[],"walked":8}'
    expect_equal "at $size the automatic lock's save by Enter leaves the focus in sight, on its status line" \
      "$(focus_after_enter '[data-action="save-auto-lock"]' '[data-outcome="auth-message"]' | jq -Sc .)" '{"on":"auth-message","whole":true}'
  done

  click_on '.main-nav [data-nav="users"]'
  step "the user list opens" view_is "利用者一覧" || return
  click_on 'main [data-nav="user-new"]'
  step "the new-user form opens" view_is "利用者登録" || return
  for size in 800x600 960x720; do
    xdotool windowsize --sync "$long_list_window" "${size%x*}" "${size#*x}"
    sleep 0.5
    expect_equal "at $size every field of the user form reached by Tab stands whole above its save bar, its date fields too" \
      "$(cut_view_controls Tab 'main.main-content [data-nav="users"]')" '{"cut":[],"walked":13}'
  done

  click_on '.main-nav [data-nav="record-new"]'
  step "the new-record form opens again" view_is "支援記録登録" || return
  expect_equal "the selects are white with the inputs' border and height; an empty date or time input shows nothing, a filled one its value" \
    "$(drawn_form_controls | jq -Sc .)" \
    "$(jq -Snc --argjson h "$input_height" '{selects: [{appearance: "none", background: "rgb(255, 255, 255)", border: ["1px solid rgb(174, 191, 186)"]}],
      heights: [$h], selectPadding: 0, emptyDate: 0, emptyTime: 0, filledDate: true, filledTime: true, values: {date: true, time: true}}')"
  click_on '.main-nav [data-nav="home"]'
  step "leaving the form asks about its unsaved input" shown "#unsaved-title" || return
  click_on '[data-action="leave-without-save"]'
  step "移動する drops it and shows the home view" view_is "ホーム"
}

if [[ ! -x "$automation_bin" ]]; then
  fail "the long list runs in the window" "$automation_bin is missing"
else
  # The window takes its data folder from WebKitWebDriver's environment: a driver of its
  # own, started on the folder made here, replaces the one of the checks before.
  fresh_home long-list
  if ! restart_driver long-list; then
    fail "WebKitWebDriver starts for the long list" "$(tail -n 5 "$work/webdriver-long-list.err" 2>/dev/null)"
  elif ! long_list_staff="$(make_long_list_data "$XDG_DATA_HOME/$data_name")"; then
    fail "10,000 records are made for the long list" "$(tail -n 5 "$work/long-list-host.err")"
  elif open_session "a WebDriver session starts the test build for the long list" "the page loads for the long list"; then
    long_list_in_window "$long_list_staff"
  fi
  end_session
fi
