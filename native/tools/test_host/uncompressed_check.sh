#!/usr/bin/env bash
# The test host answers uncompressed, whatever encodings the client accepts: the page,
# its files, a command reply and a refusal, each asked for as Chromium asks
# ("Accept-Encoding: br, gzip"), come back with no Content-Encoding and a Content-Length
# equal to the bytes sent.
#
# Usage: uncompressed_check.sh PATH/TO/torvanelis-test-host   (run by CTest)
set -u

host="${1:?usage: $0 TEST_HOST}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tv-uncompressed.XXXXXX")"
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/host_checks.sh"

"$host" --data-dir "$work/data" >"$work/out" 2>"$work/err" &
pid=$!
await_listening "$work/out" "$work/err" "the host"

# Passes NAME when the reply to CURL-ARGUMENTS comes uncompressed, its length as sent.
check_uncompressed() {  # check_uncompressed NAME CURL-ARGUMENTS...
  local name="$1"
  shift
  : >"$work/headers"
  local size
  size="$(curl -sS --max-time 10 -H 'Accept-Encoding: br, gzip' -D "$work/headers" -o "$work/body" \
    -w '%{size_download}' "$@")"
  local length
  length="$(tr -d '\r' <"$work/headers" | sed -n 's/^[Cc]ontent-[Ll]ength: //p')"
  if grep -qi '^content-encoding:' "$work/headers" || [[ "$length" != "$size" ]] || [[ "$size" == 0 ]]; then
    echo "FAIL: $name"
    cat "$work/headers"
    failures=$((failures + 1))
  else
    echo "PASS: $name ($size bytes)"
  fi
}

check_uncompressed "the page" "$url/index.html"
script="$(grep -o '/assets/[^"]*\.js' "$work/body" | head -1)"
check_uncompressed "the page script" "$url$script"
check_uncompressed "a command reply" -X POST "$url/invoke/get_app_info" -d '{}'
check_uncompressed "a path that is not there" "$url/no-such-file"
check_uncompressed "refused dialog answers" -X POST "$url/dialog/answers" -d 'not json'

((failures == 0))
