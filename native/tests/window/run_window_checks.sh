#!/usr/bin/env bash
# Real-window checks of the application under Xvfb: the window's title and size, the
# database made on first start, the exit status when the window is closed, the start-up
# log line when the database cannot be opened, and, through WebKitWebDriver and the
# automation test build, that the page loads and reaches the command core through the
# bridge while foreign navigation and new windows are refused, and that the first start
# leads from the password setup to the main shell (first_start_window_check.sh); a second
# start on the same data folder shows its message box and touches nothing
# (second_window_check.sh); a list of 10,000 records scrolled and walked by keyboard to its
# last row, the record form's fields kept clear of its sticky save bar, the security
# view's fields whole in the window as Tab reaches them, and the selects and the date
# and time inputs drawn as the style sheet says (long_list_window_check.sh); a close with
# typed text asks first, one without closes (close_question_window_check.sh); the keys
# that scroll a page move nothing behind an open dialog (dialog_keys_window_check.sh); at
# 800x600 the operator dialog's error and its focused button stand whole in the dialog
# (operator_dialog_window_check.sh); a backup the inspection refuses, chosen in the real
# open dialog, shows its refusal in view and no confirmation at 960x720 and 800x600
# (backup_refusal_window_check.sh); a record search that fails under the operator dialog,
# its database held locked by another program, leaves the page behind where it was, and
# キャンセル gives the focus back to the header's button in view
# (read_under_dialog_window_check.sh); a backup waiting for a lease that is never let go,
# chosen in the real save dialog, ends with the program on SIGTERM and on the window's
# close, its target untouched (lease_stop_window_check.sh).
# Every check that drives the page opens and ends its WebDriver session through
# session.sh; the checks that make their data folder first do it through the test host
# with test_host.sh.
#
# Usage: native/tests/window/run_window_checks.sh BUILD_DIR
#   BUILD_DIR/bin/torvanelis             the application
#   BUILD_DIR/bin/torvanelis-automation  the same shell built for WebDriver control
#
# Needs Xvfb, xdotool, xwininfo, WebKitWebDriver, curl, jq, sqlite3 and a C++ compiler with the
# X11 headers. Every run uses its own display and its own temporary HOME and XDG
# folders, and stops every process it started. Prints one PASS/FAIL line per check and
# "N passed, N failed" last; the exit status is 0 only when every check passed.
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${1:-}"
if [[ -z "$build_dir" ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir="$(cd "$build_dir" && pwd)" || exit 2
app_bin="$build_dir/bin/torvanelis"
automation_bin="$build_dir/bin/torvanelis-automation"

readonly window_title="トルバネル 1.0.0"
readonly data_name="com.torvanelis.quamo"
readonly db_name="torva_nelis_quamo.sqlite3"

for tool in Xvfb xdotool xwininfo WebKitWebDriver curl jq sqlite3 c++ pkg-config; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing tool: $tool" >&2
    exit 2
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tv-window-checks.XXXXXX")"
xvfb_pid=""
app_pid=""
driver_pid=""
driver=""
driver_log=""
session=""
host_pid=""
host_base=""
host_staff=""

source "$here/session.sh"
source "$here/test_host.sh"

cleanup() {
  end_session 10
  for pid in "$app_pid" "$driver_pid" "$xvfb_pid"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "PASS: $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1${2:+ ($2)}"
}

# Passes check $1 when $2 equals $3; else fails it, showing what came instead.
expect_equal() {
  if [[ "$2" == "$3" ]]; then pass "$1"; else fail "$1" "got $2"; fi
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"
  shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- The display --------------------------------------------------------------------

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
if ! wait_for 15 test -s "$work/display"; then
  echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

read -ra x11_flags <<<"$(pkg-config --cflags --libs x11)"
for helper in close_window painted_pixels; do
  if ! c++ -O1 -o "$work/$helper" "$here/$helper.cpp" "${x11_flags[@]}" 2>"$work/cc.log"; then
    echo "cannot build the helper $helper: $(cat "$work/cc.log")" >&2
    exit 1
  fi
done

# Points HOME and the XDG folders at fresh folders of their own for one check.
fresh_home() {
  local root="$work/$1"
  mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime"
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
  export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
}

# The id of the application's window, once it is mapped.
find_window() {
  xdotool search --onlyvisible --name "^${window_title//./\\.}\$" 2>/dev/null | head -n 1
}
window_id=""
window_shown() {
  window_id="$(find_window)"
  [[ -n "$window_id" ]]
}

start_app() {
  "$app_bin" >"$work/$1.out" 2>"$work/$1.err" &
  app_pid=$!
}

# Closes the window as a user would and waits for the program's exit status.
close_and_wait() {
  "$work/close_window" "$window_id"
  local tries=200
  while ((tries-- > 0)) && kill -0 "$app_pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    return 124
  fi
  wait "$app_pid"
  local status=$?
  app_pid=""
  return "$status"
}

# --- The window on a first start -----------------------------------------------------

if [[ ! -x "$app_bin" ]]; then
  fail "the application is built" "$app_bin is missing"
else
  fresh_home first-start
  data_dir="$XDG_DATA_HOME/$data_name"
  start_app first-start
  if ! wait_for 30 window_shown; then
    fail "the window opens" "no window titled $window_title; $(tail -n 5 "$work/first-start.err")"
  else
    name="$(xdotool getwindowname "$window_id")"
    expect_equal "the window's title is $window_title" "$name" "$window_title"

    size="$(xwininfo -id "$window_id" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')"
    expect_equal "the window is 960x720" "$size" "960x720"

    if wait_for 15 test -f "$data_dir/$db_name"; then
      pass "the first start creates $data_name/$db_name"
    else
      fail "the first start creates $data_name/$db_name" "$(ls -la "$data_dir" 2>&1)"
    fi
    if [[ ! -e "$data_dir/developer.log" ]]; then
      pass "a good start writes no developer log"
    else
      fail "a good start writes no developer log" "$(cat "$data_dir/developer.log")"
    fi

    close_and_wait
    status=$?
    expect_equal "closing the window ends the program with status 0" "$status" 0
    if [[ "$status" != 0 ]]; then tail -n 5 "$work/first-start.err"; fi
  fi
fi

# --- A database file that cannot be opened -------------------------------------------

if [[ -x "$app_bin" ]]; then
  fresh_home broken-database
  data_dir="$XDG_DATA_HOME/$data_name"
  mkdir -p "$data_dir/$db_name"  # a folder where the database file belongs
  start_app broken-database
  if ! wait_for 30 window_shown; then
    fail "the window opens although the database cannot be opened" "$(tail -n 5 "$work/broken-database.err")"
  else
    pass "the window opens although the database cannot be opened"
    wait_for 15 test -s "$data_dir/developer.log"
    log="$(cat "$data_dir/developer.log" 2>/dev/null)"
    line_pattern=$'^occurred_at=[0-9]+\terror_code=DB_INIT_FAILED\toperation=startup$'
    if [[ "$(wc -l <"$data_dir/developer.log" 2>/dev/null)" == 1 && "$log" =~ $line_pattern ]]; then
      pass "the start-up logs one DB_INIT_FAILED/startup line"
    else
      fail "the start-up logs one DB_INIT_FAILED/startup line" "log: '$log'"
    fi
    close_and_wait
    status=$?
    expect_equal "the program still ends with status 0" "$status" 0
  fi
fi

# --- A second window on the same data folder -----------------------------------------

source "$here/second_window_check.sh"

# --- The page, through WebDriver -----------------------------------------------------

# A free loopback port: one that nothing answers on, below the kernel's range for the
# local ends of outgoing connections (a port in use as such answers nothing, yet cannot
# be listened on).
free_port() {
  local port first=32768
  read -r first _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || first=32768
  ((first > 21000)) || first=40000
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % (first - 20000)))
    if ! (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Starts WebKitWebDriver on a free port, its output in $work/webdriver$1.out and .err;
# sets driver, driver_pid and driver_log. A driver that cannot listen on its port (taken
# between the look and its start) ends at once, and another port is tried. True once
# the driver answers.
launch_driver() {
  local port
  for _ in 1 2 3 4 5; do
    port="$(free_port)" || return 1
    driver="http://127.0.0.1:$port"
    driver_log="$work/webdriver$1.err"
    WebKitWebDriver --port="$port" >"$work/webdriver$1.out" 2>"$driver_log" &
    driver_pid=$!
    local tries=150
    while kill -0 "$driver_pid" 2>/dev/null; do
      driver_up && return 0
      ((tries-- > 0)) || return 1
      sleep 0.1
    done
    wait "$driver_pid" 2>/dev/null || true
  done
  return 1
}

# Ends the running WebKitWebDriver and starts one of its own for the check named $1 in
# the current environment (the window takes its data folder from the driver's, so a
# check on a folder of its own needs a driver of its own). True once the driver answers.
restart_driver() {
  if [[ -n "$driver_pid" ]] && kill -0 "$driver_pid" 2>/dev/null; then
    kill "$driver_pid"
    wait "$driver_pid" 2>/dev/null
  fi
  driver_pid=""
  driver=""
  launch_driver "-$1"
}

# POSTs JSON $2 to the session path $1; prints the response's "value".
driver_post() {
  curl -sS --max-time 60 -X POST "$driver/session/$session$1" -H 'Content-Type: application/json' -d "$2" |
    jq -c '.value'
}
# Runs the synchronous script $1 in the page; prints its JSON result.
run_script() {
  driver_post /execute/sync "$(jq -nc --arg s "$1" '{script: $s, args: []}')"
}
# Runs script $1 that finishes by calling its last argument; prints the JSON result.
run_async_script() {
  driver_post /execute/async "$(jq -nc --arg s "$1" '{script: $s, args: []}')"
}
driver_up() { curl -sS --max-time 2 "$driver/status" >/dev/null 2>&1; }

# Calls window.torvanelis.invoke with the given arguments text; the result tells how the
# promise settled: {"resolved": value}, {"rejected": error value} or {"transport": message}.
invoke_in_page() {
  run_async_script "const done = arguments[arguments.length - 1];
    window.torvanelis.invoke($1).then(
      (value) => done({ resolved: value }),
      (error) => done(error instanceof Error ? { transport: error.message } : { rejected: error }));"
}

if [[ ! -x "$automation_bin" ]]; then
  fail "the automation test build is built" "$automation_bin is missing"
else
  fresh_home webdriver
  if ! launch_driver ""; then
    fail "WebKitWebDriver starts" "$(tail -n 5 "$driver_log" 2>/dev/null || echo "no free port")"
  elif open_session "a WebDriver session starts the test build" "the page loads from torvanelis://app/index.html"; then
    pass "the page loads from torvanelis://app/index.html"

    title="$(run_script 'return document.title')"
    expect_equal "the page's title is トルバネル" "$title" '"トルバネル"'

    root="$(run_script 'return document.getElementById("app") !== null')"
    expect_equal "the page has its root element #app" "$root" true

    kind="$(run_script 'return typeof (window.torvanelis && window.torvanelis.invoke)')"
    expect_equal "window.torvanelis.invoke is a function" "$kind" '"function"'

    frozen="$(run_script 'return Object.isFrozen(window.torvanelis)')"
    expect_equal "the bridge object is frozen" "$frozen" true

    stored="$(run_script 'localStorage.setItem("tv-window-check", "kept"); return localStorage.getItem("tv-window-check")')"
    expect_equal "the page's local storage works" "$stored" '"kept"'

    answer="$(invoke_in_page "'get_app_info'")"
    if jq -e 'type == "object" and (has("resolved") or has("rejected"))' <<<"$answer" >/dev/null 2>&1; then
      pass "get_app_info is answered through the bridge"
    else
      fail "get_app_info is answered through the bridge" "$answer"
    fi

    answer="$(invoke_in_page "'no_such_command', {}")"
    expect_equal "an unknown command is refused with the not-found text" "$answer" \
      '{"rejected":"Command no_such_command not found"}'

    # The handler reads the whole posted text: a NUL byte does not end it early, so a
    # complete call followed by a NUL and more bytes is no call.
    answer="$(run_async_script "const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.torvanelis.postMessage('{\"command\":\"get_app_info\"}\\u0000 trailing {[')
        .then(done, (error) => done(String(error)));")"
    expect_equal "a posted call with a NUL byte and bytes after it is refused" "$answer" \
      "$(jq -nc '{ok: false, error: "invalid command call: expected a JSON object with a text `command` and optional `args`"} | tojson')"

    settled="$(run_async_script "const done = arguments[arguments.length - 1];
      const names = ['get_app_info', 'get_auth_state', 'lock_app', 'no_such_command'];
      const calls = Array.from({ length: 48 }, (_, i) => window.torvanelis.invoke(names[i % names.length]));
      Promise.allSettled(calls).then((results) => done(results.filter(
        (r) => r.status === 'fulfilled' || !(r.reason instanceof Error)).length));")"
    expect_equal "48 calls at once are all answered" "$settled" 48

    run_script 'location.href = "https://example.invalid/"; return true' >/dev/null
    sleep 1
    href="$(run_script 'return location.href')"
    expect_equal "navigation to another origin is refused" "$href" '"torvanelis://app/index.html"'

    opened="$(run_script 'return window.open("torvanelis://app/index.html") === null')"
    expect_equal "new windows are refused" "$opened" true
  fi
  end_session
fi

# --- The first start of the page, through WebDriver -----------------------------------

source "$here/first_start_window_check.sh"

# --- A long record list and the sticky save bar, through WebDriver ---------------------

source "$here/long_list_window_check.sh"

# --- The close with unsaved input, through WebDriver ----------------------------------

source "$here/close_question_window_check.sh"

# --- The keys that scroll, behind an open dialog, through WebDriver -------------------

source "$here/dialog_keys_window_check.sh"

# --- The operator dialog's error at 800x600, through WebDriver ------------------------

source "$here/operator_dialog_window_check.sh"

# --- A refused backup ---------------------------------------------------------------------

source "$here/backup_refusal_window_check.sh"

# --- A read that fails under a dialog -----------------------------------------------------

source "$here/read_under_dialog_window_check.sh"

# --- A backup waiting for a lease, ended by SIGTERM and by the close --------------------

source "$here/lease_stop_window_check.sh"

echo "$passed passed, $failed failed"
((failed == 0))
