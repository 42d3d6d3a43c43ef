# What the checks of the test host share, sourced after each sets `work` (its scratch
# folder): the PASS/FAIL lines with their count, the wait for a line in a file (a host's
# "listening" line among them), and the calls of one host (the page's commands and the
# dialog's answers).

failures=0
check() {  # check NAME CONDITION-COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "PASS: $name"; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

# Waits up to 10 s for a line matching PATTERN in FILE; false when none came.
await_line() {  # await_line FILE PATTERN
  for _ in $(seq 1 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to 10 s for the "listening" line in OUT and sets `url` from it; without one,
# fails the check with what the host wrote to ERR (WHAT names the host) and exits.
await_listening() {  # await_listening OUT ERR WHAT
  await_line "$1" '^listening '
  url="$(sed -n 's/^listening //p' "$1")"
  if [[ -z "$url" ]]; then
    echo "FAIL: $3 starts ($(cat "$2"))"
    exit 1
  fi
}

invoke() {  # invoke COMMAND JSON: the reply's text
  curl -sS --max-time 10 -X POST "$url/invoke/$1" -d "$2"
}
answer_dialog() {  # answer_dialog PATH: the next dialog answers PATH
  curl -sS --max-time 10 -X POST "$url/dialog/answers" -d "[{\"path\":\"$1\"}]" >/dev/null
}
# The host's database made, unlocked with a password and the first staff member chosen.
set_up_office() {
  invoke setup_password '{"input":{"password":"Correct-Horse-42","passwordConfirmation":"Correct-Horse-42"}}' >/dev/null
  invoke create_initial_staff_member \
    '{"input":{"staffCode":"","displayName":"山田","sortOrder":1,"memo":"","isArchived":false}}' >/dev/null
}
