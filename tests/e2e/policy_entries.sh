#!/usr/bin/env bash
# A Group Policy that sets the active hours itself: the running service writes one warning
# (event ID 2) that names the verdict /status gives, the policy's line as /status writes it
# and its key; it goes on setting the hours and stays running; started again, it warns once
# more. The hourly check and the entry when the policy goes: tests/PolicyEventsTest.cpp on
# the simulated Windows, and tests/e2e/clock.sh, which moves Wine's clock (x64 only).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_QCTL:?}"

make_prefix
place_exe
start_session
install_service

POLICY_KEY='HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'
for value in SetActiveHours:1 ActiveHoursStart:8 ActiveHoursEnd:17; do
  w reg add "$POLICY_KEY" /v "${value%%:*}" /t REG_DWORD /d "${value#*:}" /f /reg:64 >/dev/null ||
    die "reg add $value failed"
done

verdict="Verdict: not in effect because of a policy: Group Policy sets the active hours (exit code 4)."
line="Group Policy sets the active hours (SetActiveHours 1, ActiveHoursStart 8, ActiveHoursEnd 17): Windows goes by those, not by the service's."
# source|type|category|event id|text; type 2 is a warning. Wine's trace writes CR LF as \r\n
# and cuts a long text short with "..." (event_entries keeps both as they are).
entry="$SERVICE|2|0|2|Policy check: $verdict\\r\\nCause: $line\\r\\nKey: $POLICY_KEY\\r\\n"
entry+="The service goes on setting the active hours; Quiventhalmor.exe /status shows all it checks."

entry_written() { [ -n "$(event_entries "$1")" ]; }

for start in first again; do
  log "$start start under the policy"
  sc_start "$SERVICE" >/dev/null || die "sc start failed"
  poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
  run=$(last_service_run)
  [ -n "$run" ] || die "no run of the service in the session log"
  poll 10 entry_written "$run" || true
  poll 10 hours_written || true
  hour=$(local_hour)
  # Long enough for a second entry, were the check to write one without a change.
  pause_for 3
  entries=$(event_entries "$run")
  expect_eq "$start start: entries of the run" "$(wc -l <<<"$entries")" 1
  shown=${entries%...}
  expect_eq "$start start: the warning, as far as Wine's trace shows it" \
    "$shown" "${entry:0:${#shown}}"
  check "$start start: what the trace shows holds the verdict and the line" \
    grep -qF -- "$verdict\\r\\nCause: $line" <<<"$shown"
  expect_eq "$start start: still running" "$(sc_state "$SERVICE")" RUNNING
  expect_hours "$start start: the service's hours, whatever the policy" "$hour" "$(local_hour)"
  answer=$(qctl stopwait "$SERVICE" 30) || true
  expect_eq "$start start: stopped by the stop only" "$(status_history "$run")" \
    "START_PENDING START_PENDING RUNNING STOP_PENDING STOPPED"
done

log "/status gives the verdict and the line the warning names"
rc=0
wine_launch "$QUIV_EXE" /status </dev/null >"$QUIV_E2E_WORK/status.out" 2>>"$WINE_STDERR" || rc=$?
expect_eq "/status exit code" "$rc" 4
check "/status writes the line" grep -qxF -- "$line" <(tr -d '\r' <"$QUIV_E2E_WORK/status.out")

finish
