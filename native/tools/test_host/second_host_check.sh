#!/usr/bin/env bash
# A second test host on a data folder that a running one holds: it must print one line on
# standard error that names the folder, exit 1 before its "listening" line, and leave
# every file of the folder as it was; the first host goes on answering. The lock is on the
# folder itself: the lock file of earlier versions is removed at start, and deleting files
# of the folder does not let a second host in. A folder moved away while the host runs is
# not made anew: commands answer their failure until it is back.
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

source "$(dirname "$0")/host_checks.sh"

data="$work/data"
# Every file of the folder with its size, modification time and content hash.
snapshot() {
  (cd "$data" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# The lock file an earlier version left behind.
mkdir -p "$data"
echo 1234 >"$data/torvanelis.lock"
"$host" --data-dir "$data" >"$work/first.out" 2>"$work/first.err" &
first_pid=$!
await_listening "$work/first.out" "$work/first.err" "the first host"
check "the lock file of the earlier version is removed at start" test ! -e "$data/torvanelis.lock"
# Let the first host make its database, so that there is data to leave alone, and unlock
# it with an operator chosen.
set_up_office
# Whatever someone deletes in the folder, there is no lock file among it.
find "$data" -mindepth 1 -maxdepth 1 ! -name 'torva_nelis_quamo.sqlite3*' -exec rm -rf {} +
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

save_failed='{"code":"USER_SAVE_FAILED","message":"保存できませんでした。入力内容は残っています。もう一度保存してください。繰り返し失敗する場合は、アプリの管理担当者へご相談ください。"}'
user='{"input":{"displayName":"さくら","realName":"","kana":"","note":"","status":"active","startDate":"","endDate":""}}'
mv "$data" "$work/moved"
moved_before="$(cd "$work/moved" && find . -type f -exec sha256sum {} + | sort)"
check "list_users on a moved folder answers its failure" \
  test "$(invoke list_users '{}')" == "{\"ok\":false,\"error\":$save_failed}"
check "create_user on a moved folder answers its failure" \
  test "$(invoke create_user "$user")" == "{\"ok\":false,\"error\":$save_failed}"
check "nothing is created at the old path" test ! -e "$data"
check "the moved folder is left as it was" \
  test "$moved_before" == "$(cd "$work/moved" && find . -type f -exec sha256sum {} + | sort)"
mkdir "$data"
check "a new folder of the same name is not used" \
  test "$(invoke list_users '{}')" == "{\"ok\":false,\"error\":$save_failed}"
check "nothing is created in it" test -z "$(ls -A "$data")"
rmdir "$data"
mv "$work/moved" "$data"
check "the folder moved back serves again" grep -q '"ok":true' <<<"$(invoke list_users '{}')"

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
