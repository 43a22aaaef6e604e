# shellcheck shell=bash
# What the end-to-end scripts beside this file share on top of scripts/lib/wine.sh; sourced,
# never run on its own.
#
# Each script gets from CTest (tests/e2e/CMakeLists.txt): the programs (QUIV_EXE,
# QUIV_QCTL, QUIV_DLGCLIENT, QUIV_REGCHECK), its own folder (QUIV_E2E_WORK) and the
# prefix made once per build (QUIV_E2E_TEMPLATE). It makes its own prefix from that,
# starts one Wine session in it, and leaves no process behind, pass or fail.

set -euo pipefail

: "${QUIV_EXE:?}" "${QUIV_E2E_WORK:?}" "${QUIV_E2E_TEMPLATE:?}"

# shellcheck source=scripts/lib/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wine.sh"

SERVICE=QuiventhalmorService
# shellcheck disable=SC2034 # for the scripts that source this
SERVICE_KEY='HKLM\System\CurrentControlSet\Services\QuiventhalmorService'
SETTINGS_KEY='HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'

wine_env "$QUIV_E2E_WORK/prefix"
wine_test_zone
SESSION_LOG="$QUIV_E2E_WORK/session.log"

_xvfb_pid=""
_watchdog_pid=""

# Ends the script at once: what follows cannot be tested meaningfully.
die() {
  not_ok "$*"
  finish
}

finish() {
  log "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  log "session log: $SESSION_LOG"
  exit 1
}

no_service_process() { [ -z "$(wine_pids Quiventhalmor.exe)" ]; }

cleanup() {
  wine_session_stop || true
  [ -z "$_watchdog_pid" ] || kill "$_watchdog_pid" 2>/dev/null || true
  if [ -n "$_xvfb_pid" ]; then
    kill "$_xvfb_pid" 2>/dev/null || true
    wait "$_xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'not_ok "stopped by a signal, or by the watchdog after ${QUIV_E2E_LIMIT:-?} s"; finish' INT TERM

# CTest ends a test that runs too long with a kill that no trap sees; this ends it
# earlier, the orderly way, so that the clean-up above still runs. The margin covers the
# longest single command, which bash finishes before it runs a trap. Its sleep goes with it.
if [ -n "${QUIV_E2E_LIMIT:-}" ]; then
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$QUIV_E2E_LIMIT" &
    sleeper=$!
    wait "$sleeper" && kill -TERM $$
  ) </dev/null >/dev/null 2>&1 &
  _watchdog_pid=$!
fi

# A prefix of the script's own, a copy of the template, in a folder emptied first.
make_prefix() {
  [ -f "$QUIV_E2E_TEMPLATE/system.reg" ] || die "no template prefix at $QUIV_E2E_TEMPLATE (run the e2e.prefix test)"
  wine_session_stop || true
  rm -rf "$QUIV_E2E_WORK"
  mkdir -p "$QUIV_E2E_WORK"
  wine_prefix_copy "$QUIV_E2E_TEMPLATE" || die "could not copy the template prefix"
}

# One session for the whole script. Five minutes, not for ever: longer than any pause of a
# script between two commands, and if a script is killed outright its session still goes.
start_session() {
  wine_session_start --linger 300 || die "the session's first process failed; see $SESSION_LOG"
}

stop_session() {
  wine_session_stop || die "the session's processes did not end"
}

# A display of its own for the script: Xvfb picks a free number and says which.
start_display() {
  local number_file="$QUIV_E2E_WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
    </dev/null >"$QUIV_E2E_WORK/xvfb.log" 2>&1 &
  _xvfb_pid=$!
  local limit=$((SECONDS + 20))
  until [ -s "$number_file" ]; do
    if [ $SECONDS -ge $limit ] || ! kill -0 "$_xvfb_pid" 2>/dev/null; then
      die "Xvfb did not start; see $QUIV_E2E_WORK/xvfb.log"
    fi
    sleep 0.1
  done
  DISPLAY=":$(tr -d '\n' <"$number_file")"
  export DISPLAY
}

# A sleep that a signal can cut short: bash runs no trap while a foreground command runs.
pause_for() {  # seconds
  [ "$1" -gt 0 ] || return 0
  sleep "$1" &
  wait $! || true
}

# Runs until the command succeeds or the seconds are over; the status says which.
poll() {  # seconds command...
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $limit ] || return 1
    sleep 0.5
  done
}

# Waits for the exe started in the background and sets exit_rc to its exit code, 124 if
# it hangs. Not in a $( ): a subshell cannot wait for the script's own children.
await_exit() {  # pid
  local limit=$((SECONDS + 20))
  exit_rc=0
  while kill -0 "$1" 2>/dev/null; do
    if [ $SECONDS -ge $limit ]; then
      kill "$1" 2>/dev/null || true
      wait "$1" 2>/dev/null || true
      exit_rc=124
      return
    fi
    sleep 0.2
  done
  wait "$1" || exit_rc=$?
}

# qctl's answer as it printed it; the status is qctl's own. Once in a while (seen once in
# some ten runs of the suite) Wine ends the client before it has printed a word; the wait
# verb only looks, so a silent answer to it is asked for once more. Other verbs act, and
# are never repeated.
qctl() {
  local answer rc=0
  answer=$(w "$QUIV_QCTL" "$@") || rc=$?
  if [ -z "$answer" ] && [ "${1:-}" == wait ]; then
    rc=0
    answer=$(w "$QUIV_QCTL" "$@") || rc=$?
  fi
  [ -z "$answer" ] || printf '%s\n' "$answer"
  return "$rc"
}

# "yes" or "no"; a failed reg call shows as its error.
registered() {
  case $(reg_key "$SERVICE_KEY" 64) in
    present) echo yes ;;
    absent) echo no ;;
    *) reg_key "$SERVICE_KEY" 64 ;;
  esac
}

# The hour as a Win32 program sees it, in the zone of the session.
local_hour() { field "$(qctl localtime)" hour; }

hex() { printf '0x%x' "$1"; }

# What the two values hold, as reg shows them: "REG_DWORD 0x15 / REG_DWORD 0x9".
active_hours() {  # view(64|32)
  echo "$(reg_value "$SETTINGS_KEY" ActiveHoursStart "$1") / $(reg_value "$SETTINGS_KEY" ActiveHoursEnd "$1")"
}

# What they must hold for a window that starts at the hour.
window_of() {  # hour
  echo "REG_DWORD $(hex "$1") / REG_DWORD $(hex $((($1 + 12) % 24)))"
}

# Whether the 64-bit view holds the window of one of the hours: a test that runs across
# a full hour gives the hour before and the hour after, and either is right.
hours_hold() {  # hour...
  local now h
  now=$(active_hours 64)
  for h in "$@"; do [ "$now" == "$(window_of "$h")" ] && return 0; done
  return 1
}

# The same with the hour read anew each time: for polls that may run across a full hour.
hours_hold_since() {  # hour
  hours_hold "$1" "$(local_hour)"
}

expect_hours() {  # what hour...
  local what=$1
  shift
  if hours_hold "$@"; then
    ok "$what: [$(active_hours 64)]"
  else
    not_ok "$what: got [$(active_hours 64)], wanted [$(window_of "$1")]${2:+ or [$(window_of "$2")]}"
  fi
}

last_service_run() { service_runs "$SERVICE" | tail -n 1; }

# The system's text for an error code, trimmed at the end as the program trims it, with
# CR and LF inside written as \r and \n.
system_text() {  # code
  local text
  text=$(qctl errortext "$1" | sed -n 's/^text=//p')
  sed -E 's/(\\r|\\n|\.| )+$//' <<<"$text"
}
