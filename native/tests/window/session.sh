# The WebDriver session of a window check: every check that drives the page opens its
# session of the automation test build here, waits here for the page, and ends the session
# here, so each step is written once; so does a check that runs on a data folder of its
# own past its first start. Sourced by run_window_checks.sh before its checks; it uses
# that script's helpers (wait_for, fail, run_script, fresh_home, restart_driver) and its
# variables (driver, the running WebKitWebDriver's address; driver_log, that driver's
# standard error; automation_bin; session, the open session's id, which the cleanup there
# ends), and make_close_data of close_question_window_check.sh.

# Starts a WebDriver session of the automation build on $driver; sets `session` to its
# id, or to nothing when it did not start.
start_session() {
  local capabilities
  capabilities="$(jq -nc --arg bin "$automation_bin" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: []}}}}')"
  session="$(curl -sS --max-time 60 -X POST "$driver/session" -H 'Content-Type: application/json' \
    -d "$capabilities" | jq -r '.value.sessionId // empty')"
}

# True when the session's page is our page, wholly loaded.
page_ready() {
  [[ "$(run_script 'return document.readyState === "complete" && location.href')" == '"torvanelis://app/index.html"' ]]
}

# Starts a session and waits up to 30 seconds for its page; true when both came. Else
# fails check $1 when no session started (with the end of the driver's log) or check $2
# when the page did not load (with where the page stands), and is false. `session` stays
# set whenever a session started, so end_session must follow either way.
open_session() {
  start_session
  if [[ -z "$session" ]]; then
    fail "$1" "$(tail -n 5 "$driver_log")"
    return 1
  fi
  if ! wait_for 30 page_ready; then
    fail "$2" "$(run_script 'return location.href')"
    return 1
  fi
}

# Ends the open session, if there is one, waiting at most $1 seconds (30 unless told) for
# the driver, and forgets it. Silent: a session whose window is already closed ends too.
end_session() {
  if [[ -n "$session" ]]; then
    curl -sS --max-time "${1:-30}" -X DELETE "$driver/session/$session" >/dev/null 2>&1
    session=""
  fi
}

# Runs the check function $3 in a window of its own, on a data folder of its own past
# its first start (make_close_data: a password, the notice acknowledged, one staff
# member, whose id $3 is given): a fresh HOME named $1, a driver of its own (the window
# takes its data folder from the driver's environment) and a session. $2 names the check
# in the failures of these steps.
run_check_on_own_data() {
  local name="$1" what="$2" check="$3" staff
  if [[ ! -x "$automation_bin" ]]; then
    fail "$what run in the window" "$automation_bin is missing"
    return
  fi
  fresh_home "$name"
  if ! restart_driver "$name"; then
    fail "WebKitWebDriver starts for $what" "$(tail -n 5 "$work/webdriver-$name.err" 2>/dev/null)"
  elif ! staff="$(make_close_data "$XDG_DATA_HOME/$data_name")"; then
    fail "the data for $what is made" "$(tail -n 5 "$work/close-host.err")"
  elif open_session "a WebDriver session starts the test build for $what" "the page loads for $what"; then
    "$check" "$staff"
  fi
  end_session 10
}
