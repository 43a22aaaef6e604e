#!/usr/bin/env bash
# Another program writes ActiveHoursStart while the service runs, as a scheduled task of
# some tool would: within a minute the service sets it back and writes one warning (event
# ID 5) naming the value, the number it found and the number it wrote back, and /status then
# says another-writer with exit code 2, from the record the service keeps for it. The real clock
# runs here, x64 and x86 alike (tests/e2e/clock.sh moves it, x64 only); should the hour
# change before the service's next update, that update writes the new hour and, as
# specified, no warning.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

make_prefix
place_exe
start_session
install_service
sc_start "$SERVICE" >/dev/null || die "sc start failed"
poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
poll 10 hours_written || true
run=$(last_service_run)
[ -n "$run" ] || die "no run of the service in the session log"
# The hour of the window the service wrote, as it wrote it.
stored_start() { reg_value "$SETTINGS_KEY" ActiveHoursStart 64 | sed -n 's/^REG_DWORD 0x\([0-9a-f]*\)$/\1/p'; }
start=$(stored_start)
[ -n "$start" ] || die "the service wrote no window: $(active_hours 64)"
hour=$((16#$start))
expect_hours "the service's hours, a window of twelve" "$hour"

found=$(((hour + 5) % 24))
log "another program writes ActiveHoursStart $found"
w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t REG_DWORD /d "$found" /f /reg:64 >/dev/null ||
  die "reg add ActiveHoursStart failed"
# Set back means the service's hour (or the next one, should the hour change) is there again:
# a read that failed under load, which shows neither, is no proof and is polled again.
set_back() {
  local value
  value=$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64)
  [ "$value" == "REG_DWORD $(hex "$hour")" ] || [ "$value" == "REG_DWORD $(hex $(((hour + 1) % 24)))" ]
}
poll 75 set_back || true
expect_hours "set back within a minute" "$hour" "$(((hour + 1) % 24))"

warnings() { event_entries "$run" | awk -F'|' '$4 == 5'; }
warned() { [ -n "$(warnings)" ]; }
if [ "$(stored_start)" == "$(printf '%x' "$hour")" ]; then
  line="Another program changed the active hours: ActiveHoursStart held $found where the service had written $hour for this hour; it wrote $hour back."
  poll 5 warned || true
  expect_eq "one warning 5, its first line" "$(warnings | sed 's/\\r\\n.*//')" \
    "$SERVICE|2|0|5|$line"
  # The same change, as /status reads it from the service's record: fixable, exit code 2.
  json=$(w "$QUIV_EXE" /status /json </dev/null 2>>"$WINE_STDERR") && rc=0 || rc=$?
  expect_eq "/status after another program's write: exit code" "$rc" 2
  expect_eq "/status /json: the leading finding" \
    "$(jq -r '[.findings[] | select(.weight == "fixable") | .code][0]' <<<"$json")" another-writer
  expect_eq "/status /json: the write, what it held and how often" \
    "$(jq -r '.otherWriters.writes[] | "\(.name) \(.held) \(.count)"' <<<"$json")" \
    "ActiveHoursStart $found 1"
  expect_match "/status /json: the verdict line" "$(jq -r .verdictLine <<<"$json")" \
    "^Verdict: in effect only between another program's writes: another program writes ActiveHoursStart \\(exit code 2\\)\\.$"
else
  log "the hour changed before the service's next update: it wrote the new hour"
  expect_eq "no warning 5 for the update that writes a new hour" "$(warnings)" ""
fi
expect_eq "still running" "$(sc_state "$SERVICE")" RUNNING

finish
