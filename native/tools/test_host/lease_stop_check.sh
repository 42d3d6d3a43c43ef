#!/usr/bin/env bash
# SIGTERM ends a write's wait for a lease that is never let go: a backup written in place
# over a file of two names, whose holder keeps its lease, waits for it; the host sent
# SIGTERM then exits 0 within a second or two (not the kernel's lease-break time), the
# file and its other name hold their earlier bytes, and nothing of the write is left
# beside it or in the temporary folder. Skipped (77) where no lease can be taken.
#
# Usage: lease_stop_check.sh PATH/TO/torvanelis-test-host PATH/TO/torvanelis-lease-holder
#   (run by CTest)
set -u

host="${1:?usage: $0 TEST_HOST LEASE_HOLDER}"
holder="${2:?usage: $0 TEST_HOST LEASE_HOLDER}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tv-lease-stop.XXXXXX")"
host_pid=""
holder_pid=""
cleanup() {
  for pid in "$host_pid" "$holder_pid"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The uncut wait is the lease-break time: too short a one cannot be told from a cut one.
if (($(cat /proc/sys/fs/lease-break-time 2>/dev/null || echo 45) < 20)); then
  echo "SKIP: the lease-break time is too short to tell a cut wait"
  exit 77
fi

source "$(dirname "$0")/host_checks.sh"

mkdir -p "$work/tmp" "$work/out"
TMPDIR="$work/tmp" "$host" --data-dir "$work/data" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
await_listening "$work/host.out" "$work/host.err" "the host"
set_up_office
# Without a lease the backup is written: what fails below fails for the lease alone.
answer_dialog "$work/out/first.tvb"
check "a backup without a lease is created" grep -q '"status":"created"' <<<"$(invoke create_backup '{}')"

# A file of two names is written in place, so the write opens it and meets the lease.
target="$work/out/office.tvb"
printf 'an earlier backup\n' >"$target"
ln "$target" "$work/out/office-link.tvb"
before="$(sha256sum <"$target")"
"$holder" "$target" >"$work/holder.out" 2>&1 &
holder_pid=$!
await_line "$work/holder.out" '^\(held\|unavailable\)$'
if ! grep -q '^held$' "$work/holder.out"; then
  echo "SKIP: no lease can be taken here ($(cat "$work/holder.out"))"
  exit 77
fi

answer_dialog "$target"
curl -sS --max-time 60 -X POST "$url/invoke/create_backup" -d '{}' >"$work/reply" 2>&1 &
curl_pid=$!
check "the backup waits for the lease" await_line "$work/holder.out" '^told$'

# Not a speed goal: the uncut wait is the lease-break time (45 s unless set), a cut one
# ends within a second; 10 s only tells the two apart on a slow machine.
started=$(date +%s%N)
kill -TERM "$host_pid"
for _ in $(seq 1 200); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.05
done
ended=$(date +%s%N)
check "the host ends within 10 s of SIGTERM ($(((ended - started) / 1000000)) ms)" \
  test "$((ended - started))" -lt 10000000000
if kill -0 "$host_pid" 2>/dev/null; then
  kill -KILL "$host_pid"
  wait "$host_pid" 2>/dev/null
  status=137
else
  wait "$host_pid"
  status=$?
fi
host_pid=""
wait "$curl_pid" 2>/dev/null
check "the host exits with status 0" test "$status" -eq 0
check "the leased file holds its earlier bytes" test "$before" == "$(sha256sum <"$target")"
check "its other name holds them too" test "$before" == "$(sha256sum <"$work/out/office-link.tvb")"
check "nothing is left beside it" \
  test "$(cd "$work/out" && ls -A | tr '\n' ' ')" == "first.tvb office-link.tvb office.tvb "
check "nothing is left in the temporary folder" test -z "$(ls -A "$work/tmp")"

if ((failures > 0)); then
  echo "host: $(cat "$work/host.err")"
  echo "reply: $(cat "$work/reply")"
  exit 1
fi
