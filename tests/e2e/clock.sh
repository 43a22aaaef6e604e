#!/usr/bin/env bash
# The real service under a clock that moves: libfaketime, preloaded into the session's Wine
# server and first process (services.exe and the service inherit it) and into the clients,
# adds the offset that a file holds to every reading of the real-time clock; rewriting the
# file jumps the clock of every one of them at once, while waits keep real time. Across an
# hour change in a zone 5 h 45 min east of UTC, and in Berlin across both daylight-saving
# changes and jumps of -5 h, +17 h and -29 s across the hour, clockwatch.exe samples Wine's
# local time and the stored window every 100 ms: each stretch with the present outside the
# window must end by the service's write, and after each change the service writes the
# window of the hour the clock shows. Then Group Policy's active hours switched on and off
# every 20 minutes for 200 minutes (one entry 2 or 3 for each change, at the service's update
# a minute after it), another program writing a value (warning 5, once, and the value set
# back), and Windows' own adjustment switched on and off again (warning 2 and information 3,
# as for a policy). The service's next update comes at
# once after a jump, so the waits are seconds, but for the first hour change, which waits
# for the minute the service counts. The x86 build skips (exit code 77), for the reason below.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_QCTL:?}" "${QUIV_CLOCKWATCH:?}" "${QUIV_E2E_BITS:?}"

FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$FAKETIME_LIB" ] || die "no $FAKETIME_LIB: scripts/install-deps.sh installs libfaketime"
# The x86 exe runs in a 32-bit Wine process, which reads the clock through glibc's 64-bit
# time calls (__clock_gettime64 and __gettimeofday64, in Debian's i386 ntdll.so); the i386
# build of libfaketime 0.9.10 replaces only the older ones, so under it the x86 exe, and
# clockwatch, still see the real time. Preloaded into a session's 32-bit processes, it also
# kept the session's first process from ever ending.
if [ "$QUIV_E2E_BITS" == 32 ]; then
  lib32=/usr/lib/i386-linux-gnu/faketime/libfaketime.so.1
  if [ ! -f "$lib32" ]; then
    log "skip: no $lib32 (package libfaketime:i386) to move the x86 exe's clock"
    exit 77
  fi
  if ! grep -q __clock_gettime64 "$lib32"; then
    log "skip: $lib32 does not replace __clock_gettime64, through which a 32-bit Wine process reads the clock"
    exit 77
  fi
  # shellcheck disable=SC2016 # $LIB is ld.so's, not the shell's: each process takes its own
  FAKETIME_LIB='/usr/$LIB/faketime/libfaketime.so.1'
fi

OFFSET_FILE="$QUIV_E2E_WORK/clock-offset"
STOP_FILE="$WINEPREFIX/drive_c/clockwatch.stop"
WATCH_LOG="$QUIV_E2E_WORK/clockwatch.log"
POLICY_KEY='HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'

# A 32-bit Wine process of the session (Wine starts some for itself) ignores the x86-64
# library, with one line on its standard error.
FAKED_ENV=("LD_PRELOAD=$FAKETIME_LIB" "FAKETIME_TIMESTAMP_FILE=$OFFSET_FILE"
  FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1)

# Runs a command, a function too, with the moved clock.
faked() {  # command...
  local -x "${FAKED_ENV[@]}"
  "$@"
}

# libfaketime keeps a semaphore and a shared memory segment named for the process that made
# them (/dev/shm/sem.faketime_sem_PID, /dev/shm/faketime_shm_PID): each faked process without
# FAKETIME_SHARED makes its own and hands its name to its children, and the maker removes
# both when it exits. So a service process that services.exe started long after the session's
# first process had ended found its inherited names gone, and libfaketime ended it with 1
# before any of its code ran ("sem_open failed and recreation attempts failed"; `sc start`
# failed, about one start in ten under load). One holder that lives as long as this script
# makes the pair once, and every faked process is handed its names; the holder is killed by a
# signal, which runs no destructor, so the pair is removed here.
_faketime_holder=""
start_faketime_holder() {
  local -x "${FAKED_ENV[@]}"
  sleep 100000 >/dev/null 2>&1 &
  _faketime_holder=$!
  on_exit stop_faketime_holder
  poll 10 test -e "/dev/shm/sem.faketime_sem_$_faketime_holder" ||
    die "libfaketime made no semaphore for its holder ($_faketime_holder)"
  FAKED_ENV+=("FAKETIME_SHARED=/faketime_sem_$_faketime_holder /faketime_shm_$_faketime_holder")
}
stop_faketime_holder() {
  [ -n "$_faketime_holder" ] || return 0
  kill "$_faketime_holder" 2>/dev/null || true
  wait "$_faketime_holder" 2>/dev/null || true
  rm -f "/dev/shm/sem.faketime_sem_$_faketime_holder" "/dev/shm/faketime_shm_$_faketime_holder"
}

# The offset in one rename, so that no reader ever sees half a file.
_offset() {  # seconds
  LC_ALL=C awk -v s="$1" 'BEGIN { printf "%+.3fs\n", s }' >"$OFFSET_FILE.new"
  mv -f "$OFFSET_FILE.new" "$OFFSET_FILE"
}

# Sets the clock to a local time of the zone in TZ: "2026-12-18 12:59:50".
clock_to() {  # local time
  local target now
  target=$(date -d "$1" +%s.%N) || die "no such time: $1"
  now=$(date +%s.%N)
  _offset "$(LC_ALL=C awk -v t="$target" -v n="$now" 'BEGIN { printf "%.3f", t - n }')"
  log "clock set to $1 ($TZ)"
}

clock_by() {  # seconds, signed
  local now
  now=$(sed 's/s$//' "$OFFSET_FILE")
  _offset "$(LC_ALL=C awk -v o="$now" -v d="$1" 'BEGIN { printf "%.3f", o + d }')"
  log "clock moved by $1 s"
}

local_time() { faked qctl localtime 2>>"$WINE_STDERR"; }  # the x86 loader says it ignores the library

# Whether the local clock reads the hour and minute.
clock_reads() {  # hour minute
  local now
  now=$(local_time)
  [ "$(field "$now" hour)" == "$1" ] && [ "$(field "$now" minute)" == "$2" ]
}

# Polls for the window of the hour, then asserts it: the numbers written at a change.
expect_written() {  # what hour
  poll 15 hours_hold "$2" || true
  expect_hours "$1" "$2"
}

start_watcher() {
  rm -f "$STOP_FILE"
  faked wine_launch "$QUIV_CLOCKWATCH" 'C:\clockwatch.stop' </dev/null >"$WATCH_LOG.$1" 2>>"$WINE_STDERR" &
  _watcher=$!
  poll 20 grep -q '^seen ' "$WATCH_LOG.$1" || die "clockwatch gave no first sample"
}

# Ends the watcher and judges what it saw.
stop_watcher() {  # name
  : >"$STOP_FILE"
  await_exit "$_watcher"
  local summary
  summary=$(tr -d '\r' <"$WATCH_LOG.$1" | tail -n 1)
  grep -E '^(outside|inside again)' "$WATCH_LOG.$1" | tr -d '\r' | sed 's/^/    /' || true
  expect_eq "$1: the watcher's verdict (exit code)" "$exit_rc" 0
  expect_match "$1: every stretch outside ended by a write, none left open" "$summary" \
    "^samples=[0-9]+ torn=[0-9]+ stretches=[0-9]+ by_clock=0 open=0$"
}

entries_of() {  # id
  event_entries "$(last_service_run)" | awk -F'|' -v id="$1" '$4 == id'
}

count_of() { entries_of "$1" | wc -l; }  # id

entry_count_is() { [ "$(count_of "$1")" == "$2" ]; }  # id count

make_prefix
place_exe
start_faketime_holder

log "a zone 5 h 45 min east of UTC: an hour change as the clock runs"
export TZ=NPT-5:45
clock_to "2026-12-18 12:40:00"
faked start_session
install_service
sc_rc=0
sc_said=$(sc_start "$SERVICE") || sc_rc=$?
[ "$sc_rc" -eq 0 ] || die "sc start ended with $sc_rc: ${sc_said:-no output}"
poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
expect_written "at the start" 12
start_watcher zone
clock_to "2026-12-18 12:59:50"
poll 30 clock_reads 13 0 || not_ok "the clock did not reach 13:00: $(local_time)"
# The first update of the new hour: a minute after the one at the start.
poll 75 hours_hold 13 || true
expect_hours "after 13:00, in the minute the service counts" 13
stop_watcher zone
stop_session

log "Berlin: daylight saving begins (02:00 CET is 03:00 CEST)"
export TZ=Europe/Berlin
clock_to "2026-03-29 01:30:00"
faked start_session  # the service starts with the session: automatic start
poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
expect_written "at the start" 1
start_watcher berlin
clock_to "2026-03-29 01:59:52"
poll 20 clock_reads 3 0 || not_ok "the clock did not reach 03:00 CEST: $(local_time)"
expect_written "after the spring change" 3

log "Berlin: daylight saving ends (03:00 CEST is 02:00 CET)"
clock_to "2026-10-25 02:59:52 +0200"
expect_written "at 02:59 CEST" 2
poll 20 clock_reads 2 0 || not_ok "the clock did not reach 02:00 CET: $(local_time)"
pause_for 1
expect_written "after the autumn change, the same hour again" 2

log "Berlin: jumps of -5 h and +17 h"
clock_to "2026-12-18 14:20:00"
expect_written "at 14:20" 14
clock_by -18000
expect_written "5 h back, at 09:20" 9
clock_by 61200
expect_written "17 h on, at 02:20 the next day" 2

log "Berlin: 29 s back across the hour"
clock_to "2026-12-19 12:00:05"
expect_written "at 12:00:05" 12
pause_for 1
clock_by -29
expect_written "29 s back, at 11:59:37" 11

log "Berlin: Group Policy's active hours switched on and off every 20 minutes, ten times"
# Each change comes a minute and a second before the service's next update: the entry must
# come with that update, the first within the minute the service counts, whatever the hour.
clock_to "2026-12-19 10:35:00"
expect_written "at 10:35" 10
warned=$(count_of 2) told=$(count_of 3)
for change in $(seq 1 10); do
  clock_by 1139  # 18 min 59 s on: the service's next update at once, then the change
  pause_for 2
  if ((change % 2 == 1)); then
    for value in SetActiveHours:1 ActiveHoursStart:8 ActiveHoursEnd:17; do
      w reg add "$POLICY_KEY" /v "${value%%:*}" /t REG_DWORD /d "${value#*:}" /f /reg:64 >/dev/null ||
        die "reg add $value failed"
    done
    warned=$((warned + 1))
  else
    w reg delete "$POLICY_KEY" /f /reg:64 >/dev/null || die "reg delete $POLICY_KEY failed"
    told=$((told + 1))
  fi
  expect_eq "change $change: no entry before the service's next update" \
    "$(count_of 2) $(count_of 3)" "$((warned - change % 2)) $((told - (change + 1) % 2))"
  clock_by 61
  poll 15 entry_count_is 2 "$warned" || true
  poll 15 entry_count_is 3 "$told" || true
  expect_eq "change $change: one entry, at the update a minute after it" \
    "$(count_of 2) $(count_of 3)" "$warned $told"
done
expect_match "the policy on: warning 2 naming Group Policy's active hours" "$(entries_of 2 | tail -n 1)" \
  "^$SERVICE\\|2\\|0\\|2\\|Policy check: Verdict: not in effect because of a policy: Group Policy sets the active hours"
expect_match "the policy gone: information 3" "$(entries_of 3 | tail -n 1)" \
  "^$SERVICE\\|4\\|0\\|3\\|Policy check: Verdict: in effect \\(exit code 0\\)\\."
clock_to "2026-12-19 14:00:10"
expect_written "the service's hours through it all" 14

log "Berlin: another program writes ActiveHoursStart twice in the hour"
first="Another program changed the active hours: ActiveHoursStart held 9 where the service had written 14 for this hour; it wrote 14 back."
for round in first second; do
  w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t REG_DWORD /d 9 /f /reg:64 >/dev/null ||
    die "reg add ActiveHoursStart failed"
  # The service's next update, a minute on.
  clock_by 61
  expect_written "$round write: set back" 14
done
poll 5 entry_count_is 5 1 || true
entry=$(entries_of 5)
expect_eq "one warning 5 for the two writes" "$(count_of 5)" 1
expect_eq "warning 5: source, type, category, id and first line" "${entry%%\\r\\n*}" \
  "$SERVICE|2|0|5|$first"

log "Berlin: Windows' own adjustment switched on while the service runs, weighed as the policies are"
warned=$(count_of 2) told=$(count_of 3)
w reg add "$SETTINGS_KEY" /v SmartActiveHoursState /t REG_DWORD /d 1 /f /reg:64 >/dev/null ||
  die "reg add SmartActiveHoursState failed"
clock_by 61
poll 15 entry_count_is 2 $((warned + 1)) || true
expect_eq "Windows' own adjustment: one warning 2 at the service's next update" "$(count_of 2)" \
  $((warned + 1))
expect_match "Windows' own adjustment: the warning's cause" "$(entries_of 2 | tail -n 1)" \
  "^$SERVICE\\|2\\|0\\|2\\|Policy check: Verdict: not in effect: Windows adjusts the active hours itself"
w reg add "$SETTINGS_KEY" /v SmartActiveHoursState /t REG_DWORD /d 0 /f /reg:64 >/dev/null ||
  die "reg add SmartActiveHoursState 0 failed"
clock_by 61
poll 15 entry_count_is 3 $((told + 1)) || true
expect_match "switched off again: information 3 at the service's next update" \
  "$(entries_of 3 | tail -n 1)" "^$SERVICE\\|4\\|0\\|3\\|Policy check: Verdict: in effect"
expect_eq "one information 3 for it" "$(count_of 3)" $((told + 1))
expect_written "the service's hours, its own two values all along" 14
stop_watcher berlin

finish
