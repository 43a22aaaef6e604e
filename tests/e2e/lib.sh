# Shared by the end-to-end scripts beside this file; sourced, never run on its own.
#
# Each script gets from CTest (tests/e2e/CMakeLists.txt): the programs (QUIV_EXE,
# QUIV_QCTL, QUIV_DLGCLIENT, QUIV_REGCHECK), its own folder (QUIV_E2E_WORK) and the
# prefix made once per build (QUIV_E2E_TEMPLATE). It makes its own prefix from that,
# starts one Wine session in it, and leaves no process behind, pass or fail.

set -euo pipefail

: "${QUIV_EXE:?}" "${QUIV_E2E_WORK:?}" "${QUIV_E2E_TEMPLATE:?}"

SERVICE=QuiventhalmorService
# shellcheck disable=SC2034 # for the scripts that source this
SERVICE_KEY='HKLM\System\CurrentControlSet\Services\QuiventhalmorService'
SETTINGS_KEY='HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'

# A zone that is not UTC, spelt so that it needs no time-zone database: an exe that took
# UTC for local time would be caught. Every Wine process, the services too, inherits it.
export TZ="${QUIV_E2E_TZ:-QUV-5:30}"
export WINEARCH=win64
export WINEPREFIX="$QUIV_E2E_WORK/prefix"
# No prompt to install Mono or Gecko in a prefix that lacks them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Quiet for every command of the script; the session's own processes get SESSION_DEBUG.
export WINEDEBUG=-all
unset DISPLAY
SESSION_LOG="$QUIV_E2E_WORK/session.log"
# What the session's first process passes on to services.exe and to the services it
# starts: each event-log entry (its text on the eventlog channel, source, type and id on
# fixme:advapi), the status reports (trace:service) and the process id before each line.
SESSION_DEBUG="-all,+pid,+eventlog,fixme+advapi,trace+service"

passed=0
failed=0
_xvfb_pid=""
_watchdog_pid=""

log() { printf '%s %s\n' "$(date +%T)" "$*"; }

ok() {
  passed=$((passed + 1))
  log "ok   $*"
}

not_ok() {
  failed=$((failed + 1))
  log "FAIL $*"
}

# Ends the script at once: what follows cannot be tested meaningfully.
die() {
  not_ok "$*"
  finish
}

expect_eq() {  # what actual expected
  if [ "$2" == "$3" ]; then ok "$1: [$2]"; else not_ok "$1: got [$2], wanted [$3]"; fi
}

expect_match() {  # what actual extended-regex
  if [[ $2 =~ $3 ]]; then ok "$1"; else not_ok "$1: got [$2], wanted /$3/"; fi
}

finish() {
  log "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  log "session log: $SESSION_LOG"
  exit 1
}

# Linux pids of this prefix's Wine processes (the server, the system's and the script's
# Windows programs) whose command line holds $1; all of them without $1. The script's own
# helpers (sleep, Xvfb) carry WINEPREFIX too, but run no Wine binary.
# shellcheck disable=SC2120 # the argument is optional
prefix_pids() {
  local dir env cmd
  for dir in /proc/[0-9]*; do
    [[ $(readlink "$dir/exe" 2>/dev/null) == */wine/* ]] || continue
    env=$(tr '\0' '\n' 2>/dev/null <"$dir/environ") || continue
    [[ $'\n'$env$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] || continue
    cmd=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
    [[ -z ${1:-} || $cmd == *"$1"* ]] && echo "${dir#/proc/}"
  done
  return 0
}

no_service_process() { [ -z "$(prefix_pids Quiventhalmor.exe)" ]; }

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  local limit=$((SECONDS + 15))
  while [ -n "$(prefix_pids)" ] && [ $SECONDS -lt $limit ]; do sleep 0.2; done
  local left
  left=$(prefix_pids)
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$left" ] || kill -9 $left 2>/dev/null || true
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

# A prefix of the script's own: the template's registry and small files copied, its
# system DLLs and programs hard-linked, which Wine only ever reads.
make_prefix() {
  [ -f "$QUIV_E2E_TEMPLATE/system.reg" ] || die "no template prefix at $QUIV_E2E_TEMPLATE (run the e2e.prefix test)"
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$QUIV_E2E_WORK"
  mkdir -p "$QUIV_E2E_WORK"
  cp -al "$QUIV_E2E_TEMPLATE" "$WINEPREFIX"
  (cd "$WINEPREFIX" && find . -type f ! -regex \
    '.*\.\(dll\|exe\|sys\|drv\|nls\|acm\|cpl\|ocx\|ax\|tlb\|vxd\|ds\|com\|msstyles\)' -print0 |
    while IFS= read -r -d '' f; do cp -p --remove-destination "$QUIV_E2E_TEMPLATE/$f" "$f"; done)
}

# One session for the whole script: the server stays up between commands (else Wine ends
# the services a few seconds after the last ordinary process), and the first process,
# whose output services.exe and every service inherit, writes to a file, not a pipe.
# Five minutes, not for ever: longer than any pause of a script between two commands,
# and if a script is killed outright its session still goes in the end.
start_session() {
  wineserver -p300 </dev/null >/dev/null 2>&1
  WINEDEBUG="$SESSION_DEBUG" wine cmd /c exit </dev/null >"$SESSION_LOG" 2>&1 ||
    die "the session's first process failed; see $SESSION_LOG"
}

stop_session() {
  wineserver -k >/dev/null 2>&1 || true
  local limit=$((SECONDS + 15))
  while [ -n "$(prefix_pids)" ]; do
    [ $SECONDS -lt $limit ] || die "the session's processes did not end"
    sleep 0.2
  done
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

# Wine's programs end their lines with CR LF.
w() { wine "$@" | tr -d '\r'; }

sc_state() { w sc query "$SERVICE" | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }

# The value's type and data as reg shows them ("REG_DWORD 0x3", "REG_SZ" when empty), or
# "absent".
reg_value() {  # key name view(64|32)
  local line
  line=$(w reg query "$1" /v "$2" "/reg:$3" 2>/dev/null | grep -E "^ +$2 +REG_" || true)
  if [ -z "$line" ]; then
    echo absent
    return
  fi
  sed -E 's/^ +[^ ]+ +(REG_[A-Z_]+)( +(.*[^ ]))? *$/\1 \3/; s/ $//' <<<"$line"
}

# qctl's answer as it printed it; the status is qctl's own.
qctl() { w "$QUIV_QCTL" "$@"; }

# One word of a key=value line.
field() {  # line key
  sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"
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

# The Wine pids (hex, as the trace prints them) of the runs of the service, oldest first.
service_runs() {
  sed -n 's/^\([0-9a-f]*\):[0-9a-f]*:trace:service:RegisterServiceCtrlHandlerExW L"'"$SERVICE"'".*/\1/p' \
    "$SESSION_LOG"
}

last_service_run() { service_runs | tail -n 1; }

# The states one run reported, in order, as names: "START_PENDING RUNNING ...".
status_history() {  # wine-pid
  local names=(0 STOPPED START_PENDING STOP_PENDING RUNNING CONTINUE_PENDING PAUSE_PENDING PAUSED)
  local state out=()
  while read -r state; do out+=("${names[$state]:-UNKNOWN_$state}"); done < <(
    sed -n "s/^$1:[0-9a-f]*:trace:service:SetServiceStatus [0-9A-Fa-f]* 0x10 0x\\([0-9a-f]*\\) .*/\\1/p" \
      "$SESSION_LOG")
  echo "${out[*]}"
}

# The event-log entries one process wrote ("any": every process of the log), one
# "source|type|category|id|text" line each, texts joined by "|" if there are several.
# Wine stores none: ReportEventW prints its arguments on a fixme:advapi line and then each
# text on an eventlog line, with debugstr escapes (\00fc for ü) that are undone here.
event_entries() {  # wine-pid|any [log]
  P="$1" perl -CS -ne '
    next unless /^([0-9a-f]+):([0-9a-f]+):(.*)$/;
    my ($pid, $thread, $rest) = ($1, "$1:$2", $3);
    next unless $ENV{P} eq "any" || $ENV{P} eq $pid;
    if ($rest =~ /^fixme:advapi:RegisterEventSourceW \([^,]*,L"(.*)"\)/) {
      $source{$pid} = $1;
    } elsif ($rest =~ /^fixme:advapi:ReportEventW \([^,]*,0x([0-9a-f]+),0x([0-9a-f]+),0x([0-9a-f]+),/) {
      push @entries, join("|", $source{$pid}, hex($1), hex($2), hex($3));
      $last{$thread} = $#entries;
    } elsif ($rest =~ /^[a-z]+:eventlog:ReportEventW L"(.*)"$/ && exists $last{$thread}) {
      my $text = $1;
      $text =~ s/\\([0-9a-f]{4}|\\|")/length($1) == 4 ? chr(hex($1)) : $1/ge;
      $entries[$last{$thread}] .= "|$text";
    }
    END { print "$_\n" for @entries }
  ' "${2:-$SESSION_LOG}"
}

# The system's text for an error code, trimmed at the end as the program trims it, with
# CR and LF inside written as \r and \n.
system_text() {  # code
  local text
  text=$(qctl errortext "$1" | sed -n 's/^text=//p')
  sed -E 's/(\\r|\\n|\.| )+$//' <<<"$text"
}
