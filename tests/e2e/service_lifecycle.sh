#!/usr/bin/env bash
# One service's life under Wine's service control manager: started with sc, it writes the
# active hours into the 64-bit view at once and again about a minute later, stands still
# while paused, answers continue and interrogate, and stops with exit code 0 leaving no
# process. A new session starts it by itself, and /uninstall removes it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

make_prefix
place_exe
start_session


log "the two registry views are apart in this prefix, so the 32-bit check below means something"
w reg add "$SETTINGS_KEY" /v QuiventhalmorViewProbe /t REG_DWORD /d 1 /f /reg:32 >/dev/null
expect_eq "a value written to the 32-bit view, seen in the 64-bit view" \
  "$(reg_value "$SETTINGS_KEY" QuiventhalmorViewProbe 64)" absent
w reg delete "$SETTINGS_KEY" /v QuiventhalmorViewProbe /f /reg:32 >/dev/null

log "the Win32 local time and the host's agree in the zone $TZ"
host_before=$(date +%-H)
win_hour=$(local_hour)
host_after=$(date +%-H)
expect_match "GetLocalTime's hour $win_hour" "$win_hour" "^($host_before|$host_after)$"

log "sc start brings it to RUNNING"
install_service
hour_before=$(local_hour)
sc_start "$SERVICE" >"$QUIV_E2E_WORK/sc-start.out" || die "sc start failed: $(cat "$QUIV_E2E_WORK/sc-start.out")"
poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
running_at=$SECONDS
ok "sc query: RUNNING"
hour_after=$(local_hour)
run=$(last_service_run)
[ -n "$run" ] || die "no run of the service in the session log"
expect_eq "reports so far" "$(status_history "$run")" "START_PENDING START_PENDING RUNNING"

log "it writes the window of the present local hour at once, into the 64-bit view only"
poll 10 hours_hold "$hour_before" "$hour_after" || true
expect_hours "64-bit view" "$hour_before" "$hour_after"
expect_eq "32-bit view" "$(active_hours 32)" "absent / absent"

log "values changed from outside are set right again within about a minute"
w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t REG_DWORD /d 99 /f /reg:64 >/dev/null
w reg delete "$SETTINGS_KEY" /v ActiveHoursEnd /f /reg:64 >/dev/null
changed_at=$SECONDS
hour_before=$(local_hour)
if poll 75 hours_hold_since "$hour_before"; then
  log "set right again $((SECONDS - changed_at)) s after the change," \
    "$((SECONDS - running_at)) s after the service was seen running"
fi
repaired_at=$SECONDS
expect_hours "64-bit view after the wait" "$hour_before" "$(local_hour)"

log "paused, the loop stands still; continued, it catches up at once"
answer=$(qctl pause "$SERVICE")
expect_eq "qctl pause" "$(field "$answer" result)" ok
answer=$(qctl wait "$SERVICE" PAUSED 15) || true
expect_eq "state after pause" "$(field "$answer" state)" PAUSED
w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t REG_DWORD /d 99 /f /reg:64 >/dev/null
# Well past the minute after the last write, which a running loop would not let pass.
pause_for $((repaired_at + 70 - SECONDS))
expect_eq "ActiveHoursStart, 70 s after the last write, paused" \
  "$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64)" "REG_DWORD 0x63"
hour_before=$(local_hour)
answer=$(qctl continue "$SERVICE")
expect_eq "qctl continue" "$(field "$answer" result)" ok
answer=$(qctl wait "$SERVICE" RUNNING 15) || true
expect_eq "state after continue" "$(field "$answer" state)" RUNNING
poll 10 hours_hold_since "$hour_before" || true
expect_hours "64-bit view right after continue" "$hour_before" "$(local_hour)"

log "interrogate is answered with the present state"
answer=$(qctl interrogate "$SERVICE")
expect_eq "qctl interrogate" "$(field "$answer" result)" ok
answer=$(qctl query "$SERVICE")
expect_eq "state after interrogate" "$(field "$answer" state)" RUNNING
expect_eq "controls accepted while running (stop, pause and continue, shutdown)" \
  "$(field "$answer" controls)" 0x7

log "stop ends the service and its process, with exit code 0"
answer=$(qctl stopwait "$SERVICE" 30) || true
expect_eq "qctl stopwait" "$(field "$answer" result)" ok
expect_eq "state after stop" "$(field "$answer" state)" STOPPED
expect_eq "the service's exit code" "$(field "$answer" win32_exit)" 0
expect_eq "the service process's exit code" "$(field "$answer" process_exit)" 0
expect_eq "sc query after stop" "$(sc_state "$SERVICE")" STOPPED
poll 10 no_service_process || true
expect_eq "service processes left" "$(wine_pids Quiventhalmor.exe | wc -l)" 0
expect_eq "all reports of the run" "$(status_history "$run")" \
  "START_PENDING START_PENDING RUNNING PAUSE_PENDING PAUSED CONTINUE_PENDING RUNNING RUNNING STOP_PENDING STOPPED"
# The values changed from outside give warnings 5 (none if the hour moved on before the
# repair), each value at most once an hour; nothing else is written.
entries=$(event_entries "$run")
expect_eq "event-log entries of the run other than warnings 5" \
  "$(awk -F'|' '$4 != 5' <<<"$entries" | grep -c . || true)" 0
expect_eq "values named twice in warnings 5" \
  "$(grep -o 'changed the active hours: [A-Za-z]*' <<<"$entries" | sort | uniq -d)" ""
expect_eq "32-bit view at the end" "$(active_hours 32)" "absent / absent"

log "a new session starts the auto-start service by itself"
stop_session
# shellcheck disable=SC2034 # read by start_session and the log readers
SESSION_LOG="$QUIV_E2E_WORK/session2.log"
start_session
answer=$(qctl wait "$SERVICE" RUNNING 30) || true
expect_eq "state in the new session, untouched" "$(field "$answer" state)" RUNNING
answer=$(qctl stopwait "$SERVICE" 30) || true
expect_eq "stopped again, process exit code" "$(field "$answer" process_exit)" 0

log "/uninstall /silent removes it"
rc=0
wine_launch "$QUIV_EXE" /uninstall /silent >/dev/null 2>>"$WINE_STDERR" || rc=$?
expect_eq "/uninstall /silent ends with" "$rc" 0
expect_eq "the service key is gone" "$(registered)" no

finish
