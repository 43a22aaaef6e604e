# shellcheck shell=bash
# What the end-to-end scripts beside this file share on top of scripts/lib/wine.sh, whose
# names, assertions, prefix and session they use; sourced, never run on its own. It sets the
# error policy of scripts/lib/wine.sh for them: `set -euo pipefail`.
#
# Each script gets from CTest (tests/e2e/CMakeLists.txt):
#   QUIV_EXE                 Quiventhalmor.exe as the build made it, kept here as
#                            QUIV_BUILT_EXE; QUIV_EXE itself is unset until place_exe sets it
#   QUIV_QCTL                qctl.exe: pause, continue, interrogate, wait, local time, texts
#   QUIV_DLGCLIENT           dlgclient.exe: reads and answers the dialogs
#   QUIV_NODESK              a runner that starts a program in a window station nobody sees
#   QUIV_NOHANDLES           a runner that starts a program without any standard handle, as
#                            Explorer does (status.sh only)
#   QUIV_REGCHECK            the registry writer's own checks, run under Wine
#   QUIV_MSGTEXT             msgtext.exe: the texts Event Viewer takes from the message
#                            table (event_messages.sh only)
#   QUIV_SECREADER, QUIV_DLLPROBE, QUIV_PLANTED_DLL
#                            a file's security as the Win32 backend reads it, what a program
#                            loads after its entry, and a DLL planted beside it
#                            (hardening.sh only)
#   QUIV_E2E_WORK            its own folder, emptied here first
#   QUIV_E2E_TEMPLATE        the prefix made once per build, which make_prefix copies
#   QUIV_E2E_LIMIT           seconds until the watchdog ends it the orderly way
# It makes its own prefix from the template, starts one Wine session in it, and leaves no
# process behind, pass or fail. In its folder beside the prefix: prefix.wine-stderr.log
# (WINE_STDERR), where the standard error of each Wine process goes whose caller keeps none,
# and prefix.wine-restarts.log, one line a start that Wine failed and wine_launch made again
# (tests/e2e/start-failures.sh counts them); a failed script names both.
#
# Vocabulary on top of scripts/lib/wine.sh:
#   place_exe                the exe copied where the MSI installs it (C:\Program Files\
#                            Quiventhalmor\, PROGRAM_FOLDER), after make_prefix; QUIV_EXE
#                            is then that copy, as a Linux path that Wine runs as that
#                            Windows path
#   start_display            an Xvfb display of the script's own, in DISPLAY
#   pause_for SECONDS        a sleep that a signal can cut short
#   await_exit PID           waits for a background exe; its exit code in exit_rc
#   qctl ARGS...             qctl's answer and its exit code
#   registered               "yes" or "no": whether the service key is there
#   no_service_process       no Wine process runs Quiventhalmor.exe
#   local_hour               the hour as a Win32 program sees it
#   hours_hold_since HOUR    hours_hold with the hour read anew each time
#   expect_hours WHAT HOUR...  the assertion of hours_hold
#   last_service_run         the Wine pid of the service's last run
#   system_text CODE         the system's text for an error code, as the program trims it
#   start_service_that_stops sc start for a service meant to stop at its first update: its
#                            failure forgiven once services.exe took the start, the verdict
#                            left to the caller's checks of what the service said
#   install_service          /install /silent; a failure ends the script naming its exit code
#                            and the reason the exe wrote to standard output
#   set_settings_list SDDL   gives the Windows Update settings key that access list through
#                            QUIV_KEYDACL; a list that was not set ends the script
#   on_exit FUNCTION         runs FUNCTION when the script ends, after the session has ended

set -euo pipefail

: "${QUIV_EXE:?}" "${QUIV_E2E_WORK:?}" "${QUIV_E2E_TEMPLATE:?}"

# shellcheck source=scripts/lib/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wine.sh"

wine_env "$QUIV_E2E_WORK/prefix"
wine_test_zone
SESSION_LOG="$QUIV_E2E_WORK/session.log"
PREFIX_TEMPLATE=$QUIV_E2E_TEMPLATE

# The exe as the build made it. QUIV_EXE is the copy place_exe puts in the prefix, and only
# that: a script that runs the exe without placing it first ends on an unbound variable
# instead of running it from the build tree, where the program may refuse to register.
QUIV_BUILT_EXE=$QUIV_EXE
unset QUIV_EXE

# Places the exe where the MSI installs it, in the prefix make_prefix made: every script
# that runs or registers it calls this once after make_prefix.
place_exe() {
  wine_place_program "$QUIV_BUILT_EXE" >/dev/null || die "$QUIV_BUILT_EXE not placed in $PROGRAM_FOLDER"
  QUIV_EXE="$WINEPREFIX/drive_c/$PROGRAM_FOLDER/$(basename "$QUIV_BUILT_EXE")"
}

_xvfb_pid=""
_watchdog_pid=""

no_service_process() { [ -z "$(wine_pids Quiventhalmor.exe)" ]; }

# Functions that on_exit names run after the session has ended, in the order named.
_exit_hooks=()
on_exit() { _exit_hooks+=("$1"); }  # function

cleanup() {
  local hook
  wine_session_stop || true
  for hook in "${_exit_hooks[@]}"; do "$hook" || true; done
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

# The script's folder, emptied first: nothing of an earlier run is taken for this one's. A
# session an earlier run left in its prefix goes first.
wine_session_stop || true
rm -rf "$QUIV_E2E_WORK"
mkdir -p "$QUIV_E2E_WORK"

# A display of its own for the script: Xvfb picks a free number and says which.
start_display() {
  local number_file="$QUIV_E2E_WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
    </dev/null >"$QUIV_E2E_WORK/xvfb.log" 2>&1 &
  _xvfb_pid=$!
  local limit=$((SECONDS + 60))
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

# Waits for the exe started in the background and sets exit_rc to its exit code, 124 if
# it hangs. Not in a $( ): a subshell cannot wait for the script's own children. The bound
# is a minute: pinned to two cores beside other Wine runs, a /status without standard
# handles was seen to take more than 20 s.
# shellcheck disable=SC2034 # exit_rc is for the scripts that source this
await_exit() {  # pid
  local limit=$((SECONDS + 60))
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

# qctl's answer as it printed it; the status is qctl's own. A start that Wine's loader
# failed is made again by wine_launch; a silent answer otherwise is qctl's, and judged.
qctl() {
  local answer rc=0
  answer=$(w "$QUIV_QCTL" "$@") || rc=$?
  [ -z "$answer" ] || printf '%s\n' "$answer"
  return "$rc"
}

# "yes" or "no"; a failed reg call shows as its error, that call's own: a second call would
# show its own answer, and the failure would go unexplained.
registered() {
  local answer
  answer=$(reg_key "$SERVICE_KEY" 64) || true
  case $answer in
    present) echo yes ;;
    absent) echo no ;;
    *) echo "$answer" ;;
  esac
}

# The hour as a Win32 program sees it, in the zone of the session.
local_hour() { field "$(qctl localtime)" hour; }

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

# Starts the service where it is meant to stop at its first update. Wine's services.exe
# answers StartService with the state it reads once the service has reported a change, and a
# service that reported RUNNING and then STOPPED before services.exe read it gets 1053
# (ERROR_SERVICE_REQUEST_TIMEOUT), though it ran: seen under load, "service_start returning
# 1053" after the stop in the session log. sc start's failure is therefore forgiven once
# services.exe has taken the start (its StartServiceW in the session log), and the caller
# judges what the service reported (qctl wait, its exit codes, the session log). A start that
# never reached services.exe ends the script with what sc said.
start_service_that_stops() {
  local before rc=0 said
  before=$(_wine_size "$SESSION_LOG")
  said=$(sc_start "$SERVICE" 2>&1) || rc=$?
  [ "$rc" -ne 0 ] || return 0
  tail -c +"$((before + 1))" "$SESSION_LOG" | grep -q ':svcctl_StartServiceW ' ||
    die "sc start never reached services.exe: ${said:-it said nothing}"
}

# A refusal's reason is on the exe's standard output; the dialog it would show has none here.
install_service() {
  local said rc=0
  said=$(wine_launch "$QUIV_EXE" /install /silent </dev/null 2>>"$WINE_STDERR" | tr -d '\r') || rc=$?
  [ "$rc" -eq 0 ] || die "/install /silent ended with $rc: ${said:-it gave no reason}"
}

set_settings_list() {  # sddl
  local said
  said=$(wine_launch "$QUIV_KEYDACL" "${SETTINGS_KEY#HKLM\\}" "$1" </dev/null 2>>"$WINE_STDERR" | tr -d '\r') ||
    true
  [ "$said" == "result=0" ] || die "the settings key's list $1 was not set: $said"
}
