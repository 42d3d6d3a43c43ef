# The test host as the window checks use it: to make a data folder through the commands
# before a window opens on it. Sourced by run_window_checks.sh before its checks; it uses
# that script's helpers (wait_for) and its variables (build_dir, work), and sets host_pid
# and host_base while a host runs.

# Starts the test host on the data folder $2 for the check named $1 and sets host_pid
# and host_base (its address); true once it listens, its output in $work/$1-host.out and
# .err.
start_test_host() {
  mkdir -p "$2"
  # Emptied here, before the host starts: an earlier host of the same name (every check
  # that makes its data with make_close_data is "close") left its "listening" line in the
  # file, and the wait below would find that line, and read no address, before the new
  # host's start has emptied it.
  : >"$work/$1-host.out"
  "$build_dir/bin/torvanelis-test-host" --data-dir "$2" --port 0 >"$work/$1-host.out" 2>"$work/$1-host.err" &
  host_pid=$!
  if ! wait_for 15 grep -q '^listening ' "$work/$1-host.out"; then
    kill "$host_pid"
    return 1
  fi
  host_base="$(sed -n 's/^listening //p' "$work/$1-host.out" | head -n 1)"
  [[ -n "$host_base" ]]
}

# Calls command $1 with the arguments text $2 on the running host; prints the envelope.
host_call() { curl -sS --max-time 30 -X POST "$host_base/invoke/$1" -d "$2"; }

# Ends the running host and waits for it; its exit status is this function's.
stop_test_host() {
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null
}

# Starts the host as start_test_host does ($1, $2) and takes the data folder past its
# first start: password $3 set, the usage notice acknowledged, the first staff member
# (職員A) registered; sets host_staff to that member's id and leaves the host running.
# False only when the host did not start.
start_host_with_staff() {
  start_test_host "$1" "$2" || return 1
  host_call setup_password "$(jq -nc --arg p "$3" '{input: {password: $p, passwordConfirmation: $p}}')" >/dev/null
  host_call acknowledge_trial_notice '{}' >/dev/null
  host_call create_initial_staff_member '{"input":{"staffCode":"","displayName":"職員A","sortOrder":10,"memo":"","isArchived":false}}' >/dev/null
  host_staff="$(host_call list_staff_members '{}' | jq -r '.value[0].id')"
}
