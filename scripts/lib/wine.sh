# shellcheck shell=bash
# The one Wine library of Quiventhalmor's scripts: every script that runs a Windows program
# under Wine sources it (tests/e2e, tests/storm, packaging, scripts/run-service.sh,
# scripts/cost.sh). Sourced, never run; it sets no shell options of its own.
#
# Error policy of the scripts that source it: `set -euo pipefail`, at the top of each script
# that is run. A command that is not a check and fails (a copy, a reg add that sets a test
# up, a build) leaves a state that no later check can be trusted on, so it ends the script at
# once, with its status; the EXIT trap still clears the session. A result that is to be
# judged is judged by the assertions below, which never end the script, or is caught where
# it is made (`rc=0; command || rc=$?`).
#
# Names, spelt once for every script (the product's own, as Windows keeps them):
#   SERVICE                      QuiventhalmorService
#   SERVICE_KEY, SETTINGS_KEY    its service key and the Windows Update settings key it writes
#   EVENTLOG_KEY, EVENT_SOURCES  the Application log's key below HKLM, and the two sources
#                                /install registers there
#   DESCRIPTION                  the service's description, as /install writes it
# Settings: QUIV_WINE64 (the 64-bit loader), QUIV_WINE_TZ (wine_test_zone),
# QUIV_SESSION_DEBUG (the session's Wine channels, SESSION_DEBUG), SESSION_LOG (where the
# session writes), PREFIX_TEMPLATE (make_prefix), WINE_STDERR and WINE_RESTARTS (files;
# wine_env puts them beside the prefix if not set).
#
# Vocabulary (arguments in the order shown; a status of 0 means done or true):
#   wine_env PREFIX              exports the environment every Wine command runs in:
#                                WINEPREFIX, WINEARCH=win64, WINEDEBUG=-all,
#                                WINEDLLOVERRIDES="mscoree,mshtml=", no display
#   wine_test_zone               exports TZ: the one zone of every test and benchmark
#                                (QUIV_WINE_TZ overrides); scripts/run-service.sh, which shows
#                                a person the service, keeps the host's zone
#   wine_need_tools TOOL...      fails naming the first tool that is missing
#   wine_prefix_new [LOG]        a fresh prefix at WINEPREFIX (wineboot -i, then its session's end)
#   wine_prefix_copy TEMPLATE    a prefix at WINEPREFIX as a copy of a finished one: registry and
#                                small files copied, DLLs and programs hard-linked
#   wine_session_start [--linger SECONDS] [--append]
#                                one session for many commands; its first process writes to
#                                SESSION_LOG with the channels of SESSION_DEBUG
#   wine_session_stop            ends the session; status 1 if a process had to be killed
#   wine_pids [PROGRAM]          Linux pids of the prefix's Wine processes (those that run a Wine
#                                binary), only those whose command line names PROGRAM if given
#   wine_pid PROGRAM             the first of them; status 1 if there is none
#   wine_place PATH FOLDER       copies a program below C:\FOLDER and prints its Windows path
#   wine_place_program PATH      the same into PROGRAM_FOLDER, where the MSI installs the exe
#   wine_loader PROGRAM          the Wine loader that runs PROGRAM itself: the 32-bit one for an
#                                i386 image, the 64-bit one (WINE64) for any other program
#   wine_program NAME            a Wine program's path in system32 ("sc": C:\windows\system32\sc.exe);
#                                any other name or path as given
#   wine_launch [--timeout SECONDS] ARGS...
#                                ARGS under wine_loader, the program by wine_program, the
#                                address space as linked (WINE_FIXED_LAYOUT), under a time
#                                limit if given; made again when Wine's loader failed the
#                                start (the loader's line, with the exit code it ends a
#                                process with: the status's low byte, 53 mostly, or 1 for
#                                the shared user data); each start made again is a line of
#                                WINE_RESTARTS. Every Wine process of the scripts starts here
#   w ARGS...                    wine_launch ARGS with the CR of each line taken out
#   sc_start SERVICE             `sc start`, made again when Wine could not start the
#                                service's process (the loader's line in SESSION_LOG)
#   sc_state SERVICE             RUNNING, STOPPED, ... from `sc query`; empty if it has none
#   service_is STATE             whether sc_state of SERVICE is STATE
#   reg_value KEY NAME VIEW      "REG_DWORD 0x3", "REG_SZ text", "REG_SZ" (empty) or "absent";
#                                a reg call that fails otherwise prints "error: ..." with status 2
#   reg_key KEY VIEW             "present" or "absent", the same way
#   reg_values KEY VIEW          one "NAME|TYPE DATA" line a value of the key; status 1 if the key
#                                is absent, 2 (with "error: ...") if reg failed
#   field LINE KEY               one word of a key=value line (the clients' answers)
#   service_runs SERVICE, status_history WINE-PID, event_entries WINE-PID|any [LOG]
#                                what the session log says of a service's runs
#   log TEXT, ok WHAT, not_ok WHAT, expect_eq WHAT GOT WANTED, expect_match WHAT GOT REGEX,
#   check WHAT COMMAND...        the assertions; they count into `passed` and `failed`
#   finish [WHAT]                the last line of a test: PASS or FAIL with the counts, and
#                                on FAIL the exit, with 1
#   die TEXT                     a failed check after which nothing can be tested: finish
#   poll SECONDS COMMAND...      runs COMMAND until it succeeds; status 1 when time ran out
#   make_prefix [LOG]            a prefix of the script's own at WINEPREFIX: a copy of
#                                PREFIX_TEMPLATE if set, else a new one (wineboot's LOG); dies
#                                when it cannot
#   start_session, stop_session  the script's one session (lingering five minutes); die when
#                                it cannot start or its processes do not end
#   active_hours VIEW            "REG_DWORD 0x15 / REG_DWORD 0x9": the two values as reg shows them
#   window_of HOUR               what they hold for a window that starts at HOUR
#   hours_hold HOUR...           the 64-bit view holds the window of one of the hours
#   hours_written                the 64-bit view holds the end of a window, written last
# VIEW is 64 or 32: the registry view of a 64-bit Windows that /reg: selects.

# The session's processes (services.exe and the services it starts) and the first process
# write the channels here into SESSION_LOG: each event-log entry (its text on the eventlog
# channel, source, type and id on fixme:advapi), the status reports (trace:service) and the
# Wine process id in front of each line.
SESSION_DEBUG="${QUIV_SESSION_DEBUG:--all,+pid,+eventlog,fixme+advapi,trace+service,err+module,err+virtual}"
SESSION_LOG="${SESSION_LOG:-}"
PREFIX_TEMPLATE="${PREFIX_TEMPLATE:-}"

# shellcheck disable=SC2034 # for the scripts that source this
{
  SERVICE=QuiventhalmorService
  SERVICE_KEY="HKLM\\System\\CurrentControlSet\\Services\\$SERVICE"
  SETTINGS_KEY='HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
  EVENTLOG_KEY='SYSTEM\CurrentControlSet\Services\EventLog\Application'
  EVENT_SOURCES=("$SERVICE" Quiventhalmor.exe)
  # Where the MSI puts the exe, below C:\. The scripts run it from there, never from the
  # build tree: a clone may lie below a folder anybody may change (/tmp), and there the
  # program is right to refuse to register itself.
  PROGRAM_FOLDER="Program Files/Quiventhalmor"
  DESCRIPTION="Keeps Windows Update from restarting this computer on its own by moving the active hours along with the clock."
}

passed=${passed:-0}
failed=${failed:-0}

wine_env() {  # prefix
  export WINEPREFIX="$1"
  # One prefix runs both architectures: a 32-bit program under syswow64.
  export WINEARCH=win64
  # Quiet for every command; the session's own processes get SESSION_DEBUG.
  export WINEDEBUG=-all
  # No prompt to install Mono or Gecko: nothing here needs either.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # No windows on anybody's display; a script that wants one starts its own.
  unset DISPLAY WAYLAND_DISPLAY
  # Beside the prefix unless the script keeps them elsewhere: the standard error of the Wine
  # processes whose callers keep none, and the starts Wine failed and wine_launch made again.
  # Exported for scripts/lib/wine-launch.
  export WINE_STDERR=${WINE_STDERR:-$1.wine-stderr.log}
  export WINE_RESTARTS=${WINE_RESTARTS:-$1.wine-restarts.log}
}

# A zone that is neither UTC nor a whole number of hours from it, spelt so that it needs no
# zone database: an exe that took UTC for local time would write the wrong hour. Every Wine
# process inherits it, the services too, and so does `date` in the script.
wine_test_zone() { export TZ="${QUIV_WINE_TZ:-QUV-5:30}"; }

_wine_say() { echo "wine.sh: $*" >&2; }

wine_need_tools() {  # tool...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      _wine_say "$tool is missing; scripts/install-deps.sh installs it"
      return 1
    }
  done
}

log() { printf '%s %s\n' "$(date -u +%T)" "$*"; }

ok() {
  passed=$((passed + 1))
  log "ok   $*"
}

not_ok() {
  failed=$((failed + 1))
  log "FAIL $*"
}

expect_eq() {  # what got wanted
  if [ "$2" == "$3" ]; then ok "$1: [$2]"; else not_ok "$1: got [$2], wanted [$3]"; fi
}

expect_match() {  # what got extended-regex
  if [[ $2 =~ $3 ]]; then ok "$1"; else not_ok "$1: got [$2], wanted /$3/"; fi
}

check() {  # what command...: ok when the command succeeds
  local what=$1
  shift
  if "$@"; then ok "$what"; else not_ok "$what"; fi
}

# The script's last line. It does not exit when all passed: the script ends there anyway.
# shellcheck disable=SC2120 # the argument is optional
finish() {  # [what]
  local what=${1:+$1: }
  if [ "$failed" -eq 0 ]; then
    log "PASS $what$passed checks ($SECONDS s)"
    return 0
  fi
  log "FAIL $what$failed of $((passed + failed)) checks ($SECONDS s)"
  [ -z "$SESSION_LOG" ] || log "session log: $SESSION_LOG"
  [ -z "${WINE_STDERR:-}" ] || log "standard error of the Wine processes: $WINE_STDERR"
  [ ! -s "${WINE_RESTARTS:-}" ] || log "starts Wine failed and made again: $WINE_RESTARTS"
  exit 1
}

# Ends the script at once: what follows cannot be tested meaningfully.
die() {
  not_ok "$*"
  finish
}

# Polled, not timed: Windows answers many requests before it has done what they ask.
poll() {  # seconds command...
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $limit ] || return 1
    sleep 0.5
  done
}

# Wine's loader ends a process whose DLLs it could not load before any of the program's code
# has run, with the status it met, and the shell sees the status's low byte: 53 for
# STATUS_DLL_NOT_FOUND (0xC0000135), 32 for a file that is no image (0xC0000020). For
# kernel32.dll it says so on standard error whatever WINEDEBUG says ("wine: could not load
# kernel32.dll, status c0000135"); for the DLLs a program imports, on the err channel of
# module, which wine_launch therefore keeps on. A start counts as failed by Wine when its
# exit code is the low byte of the status in such a line: 53 alone proves nothing, it is also
# ERROR_BAD_NETPATH, which a program may well answer.
WINE_LOADER_FAILURE='(could not load kernel32\.dll|err:module:LdrInitializeThunk Importing dlls for .* failed), status c[0-9a-f]{7}'
# A process that found its shared user data's address taken (see WINE_FIXED_LAYOUT) ends with
# 1 before its first thread exists, and says so on the err channel of virtual.
WINE_LAYOUT_FAILURE='err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c[0-9a-f]{7}'
# What a quiet Wine process runs with under wine_launch: the loader's own complaints only.
WINE_QUIET_DEBUG=-all,err+module,err+virtual
# A start that Wine failed is made again, three times at most: the failures seen came one at
# a time among thousands of starts, so a fourth in a row is no longer chance, and the
# program's own exit code is then left to be judged.
WINE_START_ATTEMPTS=4
# shellcheck disable=SC2034 # for the scripts that source this
WINE_LAUNCH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-launch"

# Debian's `wine` is the 32-bit loader whenever wine32 is installed. It cannot run a 64-bit
# image, so it runs syswow64\start.exe instead, which starts the program again with
# ShellExecuteEx: two Windows processes for each start of a 64-bit program, and of Wine's own
# programs too (reg, sc, cmd are 64-bit in a win64 prefix). When the second start failed,
# all that was left of it was start.exe's "ShellExecuteEx failed: Internal error." on
# standard output and the exit code 1. Each start therefore goes straight to the loader of
# its image: the 32-bit one for an i386 image, the 64-bit one for the rest. The final
# process is the same image either way. QUIV_WINE64 names the 64-bit loader where it is
# neither on the PATH nor where Debian keeps it.
WINE64=${QUIV_WINE64:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
[ -x "$WINE64" ] || WINE64=wine

# Whether a file is a PE image for i386 (the PE header's offset at 0x3c, its machine word
# 0x14c after the "PE\0\0" signature).
_wine_is_i386() {  # path
  [ -f "$1" ] || return 1
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null) || return 1
  [ -n "${at// /}" ] || return 1
  [ "$(od -An -tx1 -j"$((at))" -N6 "$1" 2>/dev/null | tr -d ' \n')" == 504500004c01 ]
}

# The loader for a command line: the 32-bit one for an i386 image, else the 64-bit one.
wine_loader() {  # program
  if _wine_is_i386 "$1"; then echo wine; else echo "$WINE64"; fi
}

# Wine's own programs by their path in system32. A bare name ("sc") is no file the loader can
# open, so it would run start.exe to look the name up: a second process again.
wine_program() {  # name-or-path
  local name=${1%.exe}
  case "$1" in
    */* | *\\* | *:*) ;;
    *) if [ -n "$1" ] && [ -f "${WINEPREFIX:-}/drive_c/windows/system32/$name.exe" ]; then
         printf 'C:\\windows\\system32\\%s.exe\n' "$name"
         return
       fi ;;
  esac
  printf '%s\n' "$1"
}

# Debian's wine64 is a plain executable at 0x7d000000, and Debian ships no preloader to keep
# free the low addresses that every Windows process needs. Under full randomization
# (kernel.randomize_va_space 2) Linux starts a 64-bit process's brk heap anywhere in the GiB
# above the executable, so now and then the heap covers 0x7ffe0000, where Wine maps the
# shared user data, and the process ends before any of its code ran (WINE_LAYOUT_FAILURE).
# Seen about once in 2,000 to 5,000 starts of 64-bit programs, never of 32-bit ones, whose
# heap stays within 32 MiB of the executable. Each start therefore runs with the address
# space as linked (setarch -R), which the processes it starts inherit: services.exe, the
# services, the programs a program starts. Where setarch is missing or the kernel refuses
# the personality, starts run as before, and such a failure is made again and counted.
WINE_FIXED_LAYOUT=()
if setarch "$(uname -m)" -R true 2>/dev/null; then WINE_FIXED_LAYOUT=(setarch "$(uname -m)" -R); fi

# Appends one line to WINE_RESTARTS: which start Wine failed and what its loader said.
_wine_restarted() {  # what loader-line
  printf '%s restarted %s: %s\n' "$(date -u +%T)" "$1" "$2" >>"${WINE_RESTARTS:?}"
}

# Byte count of a file, 0 when it is not there.
_wine_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# The loader's first line of failure in the text on standard input; status 1 if none.
_wine_loader_line() { grep -E -m 1 "$WINE_LOADER_FAILURE|$WINE_LAYOUT_FAILURE"; }

# Prints the loader's line when the exit code is the one that line ends a process with: the
# low byte of the status it names, or 1 for the shared user data.
_wine_loader_failed() {  # exit-code stderr-file
  local line status
  line=$(_wine_loader_line <"$2") || return 1
  if [[ $line =~ $WINE_LAYOUT_FAILURE ]]; then
    [ "$1" -eq 1 ] || return 1
  else
    status=${line##*status }
    [ $((0x${status:0:8} & 0xff)) -eq "$1" ] || return 1
  fi
  printf '%s\n' "$line"
}

# Runs a command. In a subshell (a start in the background, whose pid a script may kill) a
# TERM is passed on to it, so that the Windows process ends as it did when the script
# started it itself.
_wine_passing_term() {  # command...
  if [ "$BASHPID" == "$$" ]; then
    "$@"
    return
  fi
  local child rc=0
  "$@" <&0 &
  child=$!
  # shellcheck disable=SC2064 # the pid of this start, now
  trap "kill -TERM $child 2>/dev/null || true" TERM
  wait "$child" || rc=$?
  # A wait that the trap cut short: the command's own status follows when it has ended.
  while kill -0 "$child" 2>/dev/null; do
    rc=0
    wait "$child" || rc=$?
  done
  return "$rc"
}

# The process's standard error is kept in a file of its own while it runs, so that Wine's
# word on a failed start is told from the program's; it reaches the caller's standard
# error when the process has ended, the loader's line of a start made again never.
# scripts/lib/wine-launch is the same as a program.
wine_launch() {  # [--timeout seconds] args...
  local bound=() attempt=1 rc err loader merged=""
  [ ! /proc/self/fd/1 -ef /proc/self/fd/2 ] || merged=1
  if [ "${1:-}" == --timeout ]; then
    bound=(timeout -k 5 "$2")
    shift 2
  fi
  err=$(mktemp "${TMPDIR:-/tmp}/wine-stderr.XXXXXX")
  local debug=${WINEDEBUG:-} program_loader program
  program_loader=$(wine_loader "${1:-}")
  program=$(wine_program "${1:-}")
  [ "$debug" != -all ] || debug=$WINE_QUIET_DEBUG
  while :; do
    rc=0
    # A caller that gave both streams one place (2>&1) gets them in their order.
    if [ -n "$merged" ]; then
      WINEDEBUG=$debug _wine_passing_term "${bound[@]}" "${WINE_FIXED_LAYOUT[@]}" "$program_loader" "$program" "${@:2}" >"$err" 2>&1 || rc=$?
    else
      WINEDEBUG=$debug _wine_passing_term "${bound[@]}" "${WINE_FIXED_LAYOUT[@]}" "$program_loader" "$program" "${@:2}" 2>"$err" || rc=$?
    fi
    loader=$(_wine_loader_failed "$rc" "$err") || true
    if [ -n "$loader" ] && [ "$attempt" -lt "$WINE_START_ATTEMPTS" ]; then
      _wine_restarted "$*" "$loader"
      attempt=$((attempt + 1))
      continue
    fi
    if [ -n "$merged" ]; then cat "$err"; else cat "$err" >&2; fi
    rm -f "$err"
    return "$rc"
  done
}

# Wine's programs end their lines with CR LF.
w() { wine_launch "$@" | tr -d '\r'; }

# `sc start SERVICE`, without CR. When it fails and the session log gained the loader's
# line meanwhile, Wine could not start the service's own process (StartService gives 1053):
# the start is made again, as wine_launch does for a process of its own. Wine's sc says
# why it failed only on its err channel, which is therefore on; a start that failed ends
# with a line on standard error that names sc's exit code.
sc_start() {  # service
  local attempt=1 before rc out loader debug=${WINEDEBUG:-}
  [ "$debug" != -all ] || debug=$WINE_QUIET_DEBUG,err+sc
  while :; do
    before=$(_wine_size "${SESSION_LOG:-/dev/null}")
    rc=0
    out=$(WINEDEBUG="$debug" wine_launch sc start "$1" </dev/null | tr -d '\r') || rc=$?
    loader=""
    if [ "$rc" -ne 0 ] && [ -n "$SESSION_LOG" ]; then
      loader=$(tail -c +"$((before + 1))" "$SESSION_LOG" | _wine_loader_line) || true
    fi
    if [ -n "$loader" ] && [ "$attempt" -lt "$WINE_START_ATTEMPTS" ]; then
      _wine_restarted "the service $1" "$loader"
      attempt=$((attempt + 1))
      continue
    fi
    [ -z "$out" ] || printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || _wine_say "sc start $1 ended with $rc"
    return "$rc"
  done
}

# One rule for which processes are the prefix's: those that run a Wine binary (the server,
# the loader of every Windows program) with this WINEPREFIX. A script's own helpers (sleep,
# Xvfb, timeout) carry WINEPREFIX as well, but run no Wine binary.
# shellcheck disable=SC2120 # the argument is optional
wine_pids() {  # [program]
  local exe dir env cmd
  # One find for the whole process table: a readlink for each of a busy machine's
  # processes would take seconds.
  while IFS= read -r exe; do
    dir=${exe%/exe}
    env=$(tr '\0' '\n' 2>/dev/null <"$dir/environ") || continue
    [[ $'\n'$env$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] || continue
    cmd=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
    # Windows paths may come in any case.
    [[ -z ${1:-} || ${cmd,,} == *"${1,,}"* ]] && echo "${dir#/proc/}"
  done < <(find /proc/[0-9]*/exe -maxdepth 0 -lname '*/wine/*' 2>/dev/null)
  return 0
}

wine_pid() {  # program
  local pids
  pids=$(wine_pids "$1")
  [ -n "$pids" ] || return 1
  head -n 1 <<<"$pids"
}

# The server goes first; what is left after 15 s is killed. Without a session there is
# nothing to do: `wineserver -k` would start a server of its own that lingers a few seconds.
wine_session_stop() {
  [ -n "$(wine_pids)" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  local limit=$((SECONDS + 15)) left
  while [ -n "$(wine_pids)" ] && [ $SECONDS -lt $limit ]; do sleep 0.2; done
  left=$(wine_pids)
  [ -z "$left" ] && return 0
  # shellcheck disable=SC2086 # one pid a word
  kill -9 $left 2>/dev/null || true
  return 1
}

# No prefix at WINEPREFIX, and no session of one, but the folder it goes into.
_wine_prefix_clear() {
  wine_session_stop || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
}

# A new prefix: one left from an older Wine, or made before wine32 was there, could not run
# the x86 programs. wineboot -i returns before the prefix has settled (an msiexec run at once
# found its own new service missing, and the last registry writes land only when the first
# session is over): the first session's end is awaited.
# shellcheck disable=SC2120 # the argument is optional
wine_prefix_new() {  # [log]
  local boot_log=${1:-$WINEPREFIX.wineboot.log}
  _wine_prefix_clear
  timeout -k 5 150 "${WINE_FIXED_LAYOUT[@]}" wineboot -i </dev/null >"$boot_log" 2>&1 || {
    _wine_say "wineboot -i failed; see $boot_log"
    return 1
  }
  timeout 90 wineserver -w || {
    wineserver -k >/dev/null 2>&1 || true
    _wine_say "the first session of the prefix did not end"
    return 1
  }
  [ -f "$WINEPREFIX/system.reg" ] || {
    _wine_say "wineboot made no registry; see $boot_log"
    return 1
  }
}

# The script's own prefix. A copy of a template takes a second where wineboot takes 10 to 20,
# so that every script of a run starts from the same prefix, made once.
# shellcheck disable=SC2120 # the argument is optional
make_prefix() {  # [log]
  if [ -n "$PREFIX_TEMPLATE" ]; then
    wine_prefix_copy "$PREFIX_TEMPLATE" || die "no copy of the template prefix $PREFIX_TEMPLATE"
  else
    wine_prefix_new "$@" || die "no prefix at $WINEPREFIX (see ${1:-$WINEPREFIX.wineboot.log})"
  fi
}

# One session for the whole script. Five minutes, not for ever: longer than any pause of a
# script between two commands, and if a script is killed outright its session still goes.
start_session() {
  wine_session_start --linger 300 || die "the session's first process failed; see $SESSION_LOG"
}

stop_session() {
  wine_session_stop || die "the session's processes did not end"
}

# A prefix of its own from a finished one, in a second instead of wineboot's 10 to 20: the
# registry and small files copied, the system DLLs and programs hard-linked. Wine only reads
# those, but for one case: a process that finds the prefix older than Wine's wine.inf updates
# the prefix and rewrites every one of them in place, through the links, in the template and
# in every other copy, while their processes load them. That was seen: a process under
# libfaketime (e2e.clock) sees a faked time for wine.inf, updated its copy, and whatever
# started meanwhile in the other prefixes of both builds died with "could not load
# kernel32.dll" (exit code 53). A copy is therefore never updated ("disable" in
# .update-timestamp, which Wine honours); make-template-prefix.sh makes a new template when
# Wine changes.
wine_prefix_copy() {  # template
  [ -f "$1/system.reg" ] || {
    _wine_say "no prefix at $1"
    return 1
  }
  _wine_prefix_clear
  cp -al "$1" "$WINEPREFIX" || return 1
  (cd "$WINEPREFIX" && find . -type f ! -regex \
    '.*\.\(dll\|exe\|sys\|drv\|nls\|acm\|cpl\|ocx\|ax\|tlb\|vxd\|ds\|com\|msstyles\)' -print0 |
    while IFS= read -r -d '' f; do cp -p --remove-destination "$1/$f" "$f"; done)
  echo disable >"$WINEPREFIX/.update-timestamp"
}

# One session for many commands. The server is kept alive between them: without it Wine
# ends the services a few seconds after the last ordinary process. Kept for ever, or SECONDS
# after the last ordinary process, so that the session of a script killed outright still
# goes in the end. The session's first process, whose output services.exe and every service
# inherit, writes to a file: a pipe would never close and whatever read it would hang.
# A server that runs already is the session itself.
# shellcheck disable=SC2120 # the arguments are optional
wine_session_start() {  # [--linger seconds] [--append]
  local linger="" mode=">"
  while [ $# -gt 0 ]; do
    case "$1" in
      --linger) linger=$2; shift 2 ;;
      --append) mode=">>"; shift ;;
      *) _wine_say "wine_session_start: unknown argument $1"; return 2 ;;
    esac
  done
  : "${SESSION_LOG:?SESSION_LOG names the session log}"
  wineserver "-p$linger" </dev/null >/dev/null 2>&1 || true
  if [ "$mode" == ">" ]; then : >"$SESSION_LOG"; fi
  # Not through wine_launch: services.exe and the services inherit this process's standard
  # error, which must therefore be the log itself. A start Wine failed is made again here.
  local attempt=1 before rc loader
  while :; do
    before=$(_wine_size "$SESSION_LOG")
    rc=0
    WINEDEBUG="$SESSION_DEBUG" timeout -k 5 90 "${WINE_FIXED_LAYOUT[@]}" "$(wine_loader cmd)" "$(wine_program cmd)" /c exit </dev/null >>"$SESSION_LOG" 2>&1 || rc=$?
    [ "$rc" -ne 0 ] || return 0
    loader=""
    [ "$rc" -eq 124 ] ||
      loader=$(tail -c +"$((before + 1))" "$SESSION_LOG" >"$SESSION_LOG.attempt" && _wine_loader_failed "$rc" "$SESSION_LOG.attempt") || true
    rm -f "$SESSION_LOG.attempt"
    if [ -z "$loader" ] || [ "$attempt" -ge "$WINE_START_ATTEMPTS" ]; then
      _wine_say "the session's first process failed; see $SESSION_LOG"
      return 1
    fi
    _wine_restarted "the session's first process" "$loader"
    attempt=$((attempt + 1))
  done
}

# Copies a program into the prefix, so that a rebuild meanwhile cannot touch the run.
wine_place() {  # linux-path folder-below-C:  (e.g. "Program Files/Quiventhalmor")
  mkdir -p "$WINEPREFIX/drive_c/$2"
  cp "$1" "$WINEPREFIX/drive_c/$2/"
  printf '%s\n' "C:\\${2//\//\\}\\$(basename "$1")"
}

wine_place_program() { wine_place "$1" "$PROGRAM_FOLDER"; }  # linux-path

# A query that hangs counts as none after a minute.
sc_state() {  # service
  wine_launch --timeout 60 sc query "$1" </dev/null 2>>"$WINE_STDERR" | tr -d '\r' |
    sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}

service_is() { [ "$(sc_state "$SERVICE")" == "$1" ]; }  # state

# Runs `wine reg ARGS` and sets _reg_out (without CR) and _reg_rc. reg prints its
# complaints on standard output, with exit code 1 for a key or value that is not there as
# for any other failure: only the words tell them apart. A call that hangs fails after a
# minute (exit code 124).
_wine_reg() {
  _reg_rc=0
  _reg_out=$(wine_launch --timeout 60 reg "$@" </dev/null 2>&1) || _reg_rc=$?
  _reg_out=${_reg_out//$'\r'/}
}

_reg_absent() {
  [ "$_reg_rc" -eq 1 ] || return 1
  [[ $_reg_out == *"Unable to find the specified registry key"* ||
    $_reg_out == *"Unable to find the specified registry value"* ]]
}

_reg_failed() {  # what
  echo "error: reg $1 ended with $_reg_rc: $(tr '\n' ' ' <<<"$_reg_out" | sed 's/^ *//; s/ *$//')"
  return 2
}

reg_value() {  # key name view
  _wine_reg query "$1" /v "$2" "/reg:$3"
  if _reg_absent; then
    echo absent
    return 0
  fi
  local line
  line=$(grep -E "^ +$2 +REG_" <<<"$_reg_out" || true)
  if [ "$_reg_rc" -ne 0 ] || [ -z "$line" ]; then
    _reg_failed "query $1 /v $2"
    return
  fi
  sed -E 's/^ +[^ ]+ +(REG_[A-Z_]+)( +(.*[^ ]))? *$/\1 \3/; s/ $//' <<<"$line"
}

reg_key() {  # key view
  _wine_reg query "$1" "/reg:$2"
  if _reg_absent; then
    echo absent
  elif [ "$_reg_rc" -eq 0 ]; then
    echo present
  else
    _reg_failed "query $1"
  fi
}

# The values of the key itself, not of its subkeys, in the form of reg_value.
reg_values() {  # key view
  _wine_reg query "$1" "/reg:$2"
  _reg_absent && return 1
  [ "$_reg_rc" -eq 0 ] || {
    _reg_failed "query $1"
    return
  }
  sed -n -E 's/^    ([^ ]+)    (REG_[A-Z_]+)( {4}(.*[^ ]))? *$/\1|\2 \4/p' <<<"$_reg_out" | sed 's/ $//'
}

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

hours_written() { [ "$(reg_value "$SETTINGS_KEY" ActiveHoursEnd 64)" != absent ]; }

# One word of a key=value line.
field() {  # line key
  sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" <<<"$1"
}

# The Wine pids (hex, as the trace prints them) of the runs of the service, oldest first.
service_runs() {  # service
  sed -n 's/^\([0-9a-f]*\):[0-9a-f]*:trace:service:RegisterServiceCtrlHandlerExW L"'"$1"'".*/\1/p' \
    "$SESSION_LOG"
}

# The states one run reported, in order, as names: "START_PENDING RUNNING ...".
status_history() {  # wine-pid
  local names=(0 STOPPED START_PENDING STOP_PENDING RUNNING CONTINUE_PENDING PAUSE_PENDING PAUSED)
  local state seen=()
  while read -r state; do seen+=("${names[$state]:-UNKNOWN_$state}"); done < <(
    sed -n "s/^$1:[0-9a-f]*:trace:service:SetServiceStatus [0-9A-Fa-f]* 0x10 0x\\([0-9a-f]*\\) .*/\\1/p" \
      "$SESSION_LOG")
  echo "${seen[*]}"
}

# The event-log entries one process wrote ("any": every process of the log), one
# "source|type|category|id|text" line each, texts joined by "|" if there are several.
# Wine stores none: ReportEventW prints its arguments on a fixme:advapi line and then each
# text on an eventlog line (trace for information, warn, err for errors), with debugstr
# escapes (\00fc for ü) that are undone here. A text of more than some 280 characters the
# trace cuts short: it ends in "..." here, as there. CR and LF stay written as \r and \n.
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
    } elsif ($rest =~ /^[a-z]+:eventlog:ReportEventW L"(.*)"(\.\.\.)?$/ && exists $last{$thread}) {
      my ($text, $cut) = ($1, $2 // "");
      $text =~ s/\\([0-9a-f]{4}|\\|")/length($1) == 4 ? chr(hex($1)) : $1/ge;
      $entries[$last{$thread}] .= "|$text$cut";
    }
    END { print "$_\n" for @entries }
  ' "${2:-$SESSION_LOG}"
}
