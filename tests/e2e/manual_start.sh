#!/usr/bin/env bash
# Quiventhalmor.exe started by hand, without a switch, tries to run as a service, cannot
# reach the service control manager, writes that in one application-log entry under its
# file name, and ends with exit code 0.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

make_prefix
place_exe
start_session

run_by_hand() {  # name
  local err_file="$QUIV_E2E_WORK/$1.err" started=$SECONDS rc=0
  # Its own entries reach its own standard error, so it gets the session's channels.
  WINEDEBUG="$SESSION_DEBUG" wine_launch "$QUIV_EXE" </dev/null >"$QUIV_E2E_WORK/$1.out" 2>"$err_file" &
  local pid=$!
  local limit=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null; do
    if [ $SECONDS -ge $limit ]; then
      kill "$pid" 2>/dev/null || true
      not_ok "$1: still running after 60 s"
      break
    fi
    sleep 0.2
  done
  wait "$pid" || rc=$?
  log "$1: ended after $((SECONDS - started)) s"
  expect_eq "$1: exit code" "$rc" 0
  expect_eq "$1: event-log entries" "$(event_entries any "$err_file")" \
    "Quiventhalmor.exe|1|0|0|$(system_text 1063)"
}

log "as it comes, it fails once Wine has waited for a control pipe in vain"
run_by_hand as-is

log "with a control-pipe number that no service has, it fails at once"
w reg add 'HKLM\System\CurrentControlSet\Control\ServiceCurrent' /ve /t REG_DWORD /d 4242 /f \
  >/dev/null
run_by_hand unused-pipe

finish
