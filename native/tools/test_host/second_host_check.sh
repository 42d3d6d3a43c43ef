#!/usr/bin/env bash
# A second test host on a data folder that a running one holds: it must print one line on
# standard error that names the folder, exit 1 before its "listening" line, and leave
# every file of the folder as it was; the first host goes on answering.
#
# Usage: second_host_check.sh PATH/TO/torvanelis-test-host   (run by CTest)
set -u

host="${1:?usage: $0 TEST_HOST}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tv-second-host.XXXXXX")"
first_pid=""
cleanup() {
  if [[ -n "$first_pid" ]] && kill -0 "$first_pid" 2>/dev/null; then
    kill "$first_pid"
    wait "$first_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check NAME CONDITION-COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "PASS: $name"; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

data="$work/data"
# Every file of the folder with its size, modification time and content hash.
snapshot() {
  (cd "$data" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

"$host" --data-dir "$data" >"$work/first.out" 2>"$work/first.err" &
first_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening ' "$work/first.out" 2>/dev/null && break
  sleep 0.1
done
url="$(sed -n 's/^listening //p' "$work/first.out")"
if [[ -z "$url" ]]; then
  echo "FAIL: the first host starts ($(cat "$work/first.err"))"
  exit 1
fi
# Let the first host make its database, so that there is data to leave alone.
curl -sS --max-time 10 -X POST "$url/invoke/get_app_info" -d '{}' >/dev/null
before="$(snapshot)"

timeout 20 "$host" --data-dir "$data" >"$work/second.out" 2>"$work/second.err"
status=$?

check "the second host exits with status 1" test "$status" -eq 1
check "the second host prints nothing on standard output" test ! -s "$work/second.out"
check "the second host prints one line on standard error" test "$(wc -l <"$work/second.err")" -eq 1
check "that line names the data folder" grep -qF "$data" "$work/second.err"
check "the data folder is unchanged" test "$before" == "$(snapshot)"
reply="$(curl -sS --max-time 10 -X POST "$url/invoke/get_auth_state" -d '{}')"
check "the first host still answers" grep -q '"ok":true' <<<"$reply"

kill "$first_pid"
wait "$first_pid"
first_pid=""
"$host" --data-dir "$data" >"$work/third.out" 2>"$work/third.err" &
first_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening ' "$work/third.out" 2>/dev/null && break
  sleep 0.1
done
check "once the first host has ended, a new one starts on the folder" grep -q '^listening ' "$work/third.out"

if ((failures > 0)); then
  cat "$work/second.err"
  exit 1
fi
