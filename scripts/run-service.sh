#!/usr/bin/env bash
# Builds Quiventhalmor.exe for x64 and runs it as a Windows service under Wine, in a
# Wine prefix of its own (build/run-prefix): registers it, starts it, shows its state,
# the active hours it set and its own /status report, then stops and removes it again.
#
#   scripts/run-service.sh                 the whole round, leaving nothing running
#   scripts/run-service.sh --keep-running  leaves the service running
#   scripts/run-service.sh --stop          stops and removes a service left running
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

built="$root/build/mingw-x64/Quiventhalmor.exe"
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
# It runs from where the MSI installs it, not from the build tree, which may lie below a
# folder anybody may change (a clone under /tmp): there the program refuses to register.
exe="C:\\${PROGRAM_FOLDER//\//\\}\\Quiventhalmor.exe"
# The host's own time zone, not the tests' one: the hours it sets are compared with the
# clock of the person watching.
wine_env "$root/build/run-prefix"
SESSION_LOG="$root/build/run-prefix.log"

step() { printf '\n==> %s\n' "$*"; }
fail() {
  printf '\nrun-service: %s\n' "$*" >&2
  exit 1
}

usage() {
  sed -n '2,9s/^# \{0,1\}//p' "$0"
}

mode=round
case "${1:-}" in
  "") ;;
  --keep-running) mode=keep ;;
  --stop) mode=stop ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    fail "unknown option: $1"
    ;;
esac
[ $# -le 1 ] || fail "one option at most"

state() { sc_state "$SERVICE"; }

# Runs the exe with the switches; a failure ends the run with its exit code and what the
# program said of the cause (it writes the dialog's text to standard output as well).
switches() {  # switch...
  local said rc=0
  said=$(wine_launch "$exe" "$@" </dev/null 2>&1 | tr -d '\r') || rc=$?
  [ "$rc" -eq 0 ] || fail "$* failed with exit code $rc${said:+: $said}"
  [ -z "$said" ] || printf '%s\n' "$said" | sed 's/^/  /'
}

# A reg call that fails is neither registered nor not.
registered() {
  local answer
  answer=$(reg_key "$SERVICE_KEY" 64) || fail "$answer"
  [ "$answer" == present ]
}

await_state() {  # state seconds
  poll "$2" service_is "$1" || fail "$SERVICE did not reach $1 within $2 s (now: $(state))"
}

# Stops the service if it runs and removes it if it is registered.
stop_and_remove() {
  if [ "$(state)" == RUNNING ] || [ "$(state)" == PAUSED ]; then
    echo "stopping $SERVICE"
    w sc stop "$SERVICE" >/dev/null
    await_state STOPPED 30
  fi
  if registered; then
    echo "removing $SERVICE"
    switches /uninstall /silent
  fi
}

# The session, kept for ever: a server that runs already (left by --keep-running) is the
# session itself. Its log grows by one part a run.
join_session() {
  echo "--- $(date): run-service.sh ${mode}" >>"$SESSION_LOG"
  wine_session_start --append || fail "Wine did not start; see $SESSION_LOG"
}

end_session() { wine_session_stop || true; }

if [ "$mode" == stop ]; then
  [ -f "$WINEPREFIX/system.reg" ] || fail "no prefix at $WINEPREFIX: nothing to stop"
  placed="$WINEPREFIX/drive_c/$PROGRAM_FOLDER/Quiventhalmor.exe"
  [ -f "$placed" ] || fail "$placed is missing"
  step "stopping and removing $SERVICE in $WINEPREFIX"
  join_session
  stop_and_remove
  end_session
  echo "done: the service is gone and Wine's session has ended"
  exit 0
fi

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
  ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  step "installing the build tools and Wine (scripts/install-deps.sh)"
  scripts/install-deps.sh
fi

step "building $built"
cmake --preset mingw-x64 >/dev/null
cmake --build --preset mingw-x64 --target Quiventhalmor
[ -f "$built" ] || fail "the build made no $built"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "making the Wine prefix $WINEPREFIX (once; takes a few seconds)"
  wine_prefix_new "$WINEPREFIX.boot.log" || fail "the prefix could not be made"
fi

step "starting Wine's session in $WINEPREFIX"
# A session left from --keep-running goes first: this run starts from a clean state, and
# the new build replaces no program that runs.
end_session
echo "placing it where the MSI installs it: $exe"
wine_place_program "$built" >/dev/null
join_session
# Registered before, the auto-start service came up with the session.
stop_and_remove

step "registering the service: Quiventhalmor.exe /install /silent"
switches /install /silent
w reg query "$SERVICE_KEY" | sed -n 's/^ \{4\}\(DisplayName\|ImagePath\|Start\|Type\|ObjectName\) /  \1 /p'

step "starting it: sc start $SERVICE"
sc_start "$SERVICE" >/dev/null || fail "sc start failed"
await_state RUNNING 30

step "its state: sc query $SERVICE"
w sc query "$SERVICE"

step "the active hours it set: reg query $SETTINGS_KEY /reg:64"
# The first write comes right after RUNNING; a moment's grace before reading.
poll 5 hours_written || true
w reg query "$SETTINGS_KEY" /reg:64 | grep -E 'ActiveHours' || fail "no active hours were set"
start=$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64) || fail "$start"
end=$(reg_value "$SETTINGS_KEY" ActiveHoursEnd 64) || fail "$end"
[[ $start == "REG_DWORD "* && $end == "REG_DWORD "* ]] || fail "active hours not as DWORDs: $start / $end"
echo "  that is $((${start#REG_DWORD })):00 to $((${end#REG_DWORD })):00; the local time here is $(date +%H:%M)"

step "what it reports of itself: Quiventhalmor.exe /status"
# Into a pipe, so the report comes as text on standard output instead of in a box.
report=$(wine_launch "$exe" /status) && verdict=0 || verdict=$?
printf '%s\n' "$report" | tr -d '\r' | sed 's/^/  /'
echo "  (exit code $verdict: 0 in effect, 1 could not be checked, 2 not in effect and fixable, 3 in effect but a deadline can force a restart, 4 not in effect because of a policy)"

if [ "$mode" == keep ]; then
  step "left running"
  cat <<EOF
$SERVICE runs in the Wine prefix $WINEPREFIX and sets the active hours
again about once a minute. Wine's messages go to $SESSION_LOG.

To look at it:   WINEPREFIX="$WINEPREFIX" wine sc query $SERVICE
                 WINEPREFIX="$WINEPREFIX" wine reg query '$SETTINGS_KEY' /reg:64
To stop it:      scripts/run-service.sh --stop
  (or by hand:   WINEPREFIX="$WINEPREFIX" wine sc stop $SERVICE
                 WINEPREFIX="$WINEPREFIX" wine "$exe" /uninstall /silent
                 WINEPREFIX="$WINEPREFIX" wineserver -k)
EOF
  exit 0
fi

step "stopping and removing it"
stop_and_remove
end_session
echo
echo "done: $SERVICE ran, set the active hours, and is removed again"
