#!/usr/bin/env bash
# Quiventhalmor.exe /status against a real service and real policy values: the lines and
# the exit code a script gets through standard output (a file or a pipe), the dialog a
# person gets on a display (Xvfb), and a registry that is the same before and after.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_QCTL:?}" "${QUIV_DLGCLIENT:?}"

make_prefix
start_display
start_session

POLICY_KEY='HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'
MDM_KEY='HKLM\SOFTWARE\Microsoft\PolicyManager\current\device\Update'

# Runs /status with standard output into a file; sets rc and report (its lines, CR removed).
run_status() {  # name switch...
  local name=$1
  shift
  rc=0
  wine "$QUIV_EXE" /status "$@" </dev/null >"$QUIV_E2E_WORK/$name.out" \
    2>"$QUIV_E2E_WORK/$name.err" || rc=$?
  report=$(tr -d '\r' <"$QUIV_E2E_WORK/$name.out")
}

expect_line() {  # what text line
  if grep -qxF -- "$3" <<<"$2"; then ok "$1"; else not_ok "$1: no line [$3] in [$2]"; fi
}

# The checks every report gets: its exit code, and the verdict that says the same.
expect_report() {  # what exit-code verdict-line
  expect_eq "$1: exit code" "$rc" "$2"
  expect_eq "$1: last line" "$(tail -n 1 <<<"$report")" "$3"
  expect_eq "$1: lines end with CR LF" "$(grep -c $'\r$' "$QUIV_E2E_WORK/$1.out")" \
    "$(wc -l <<<"$report")"
}

policy() {  # key name value
  w reg add "$1" /v "$2" /t REG_DWORD /d "$3" /f /reg:64 >/dev/null || die "reg add $1 $2 failed"
}

in_effect="Verdict: in effect (exit code 0)."
not_in_effect="Verdict: not in effect (exit code 2)."
deadline="Verdict: in effect, but a deadline policy can force a restart (exit code 3)."
hours_inside='^Stored active hours \(HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit view\): ActiveHoursStart [0-9]+, ActiveHoursEnd [0-9]+, both REG_DWORD hours; the present local time [0-9]{2}:[0-9]{2} lies inside the window [0-9:]+-[0-9:]+\.$'

log "not registered"
run_status unregistered
expect_report unregistered 2 "$not_in_effect"
expect_line "unregistered: the service line" "$report" "Service $SERVICE: not registered."
expect_eq "unregistered: nothing on standard error" "$(cat "$QUIV_E2E_WORK/unregistered.err")" ""

log "installed and started: running, the hours right"
wine "$QUIV_EXE" /install /silent >/dev/null 2>&1 || die "/install /silent failed"
w sc start "$SERVICE" >/dev/null || die "sc start failed"
answer=$(qctl wait "$SERVICE" RUNNING 30) || die "not RUNNING within 30 s: $answer"
hour=$(local_hour)
poll 10 hours_hold_since "$hour" || die "the service did not write the hours: $(active_hours 64)"
run_status running
expect_report running 0 "$in_effect"
expect_line "running: the service line" "$report" \
  "Service $SERVICE: running, automatic start; its program is this exe."
expect_match "running: the stored hours, inside the window" "$(sed -n 2p <<<"$report")" "$hours_inside"
expect_line "running: no restart pending" "$report" "No restart is pending for installed updates."

log "the same through a pipe"
piped=$(wine "$QUIV_EXE" /status </dev/null 2>/dev/null | tr -d '\r'; echo "rc=${PIPESTATUS[0]}")
expect_eq "piped: exit code" "$(tail -n 1 <<<"$piped")" "rc=0"
expect_eq "piped: the same lines as into the file" "$(sed '$d' <<<"$piped")" "$report"

log "a registry snapshot before and after: /status writes nothing"
policy "$MDM_KEY" ActiveHoursMaxRange 18
snapshot() {  # file
  local root
  for root in 'HKLM\SOFTWARE' 'HKLM\SYSTEM\CurrentControlSet\Services'; do
    w reg export "$root" "$QUIV_E2E_WORK/part.reg" /reg:64 /y >/dev/null 2>&1 ||
      die "reg export $root failed"
    cat "$QUIV_E2E_WORK/part.reg"
  done >"$1"
}
hour=$(local_hour)
snapshot "$QUIV_E2E_WORK/before.reg"
run_status snap-file
run_status snap-silent /silent
wine "$QUIV_EXE" /status </dev/null 2>/dev/null | cat >/dev/null
snapshot "$QUIV_E2E_WORK/after.reg"
if [ "$(local_hour)" == "$hour" ]; then
  if cmp -s "$QUIV_E2E_WORK/before.reg" "$QUIV_E2E_WORK/after.reg"; then
    ok "HKLM\\SOFTWARE and the services' keys are unchanged"
  else
    not_ok "the registry changed: $(diff "$QUIV_E2E_WORK/before.reg" "$QUIV_E2E_WORK/after.reg" | head -n 20)"
  fi
else
  log "the hour turned during the snapshot, so the service itself wrote; not compared"
fi
expect_line "a maximum range of 18 is reported" "$report" \
  "MDM policy limits the active hours to 18 hours (ActiveHoursMaxRange): room for the service's 12."
w reg delete "$MDM_KEY" /f /reg:64 >/dev/null

log "active hours set by Group Policy"
policy "$POLICY_KEY" SetActiveHours 1
policy "$POLICY_KEY" ActiveHoursStart 8
policy "$POLICY_KEY" ActiveHoursEnd 17
run_status policy-hours
expect_report policy-hours 2 "$not_in_effect"
expect_line "policy-hours: the policy line" "$report" \
  "Group Policy sets the active hours (ActiveHoursStart 8, ActiveHoursEnd 17): Windows uses those and ignores the service's."
w reg delete "$POLICY_KEY" /f /reg:64 >/dev/null

log "a deadline for quality updates"
policy "$POLICY_KEY" SetComplianceDeadline 1
policy "$POLICY_KEY" ConfigureDeadlineForQualityUpdates 7
policy "$POLICY_KEY" ConfigureDeadlineGracePeriod 2
run_status deadline
expect_report deadline 3 "$deadline"
expect_line "deadline: the deadline line" "$report" \
  "Group Policy sets a deadline for quality updates: 7 days (ConfigureDeadlineForQualityUpdates), grace period 2 days (ConfigureDeadlineGracePeriod): after them Windows restarts regardless of active hours."

log "on the display: a warning box for the deadline, read back and answered with OK"
wine "$QUIV_EXE" /status </dev/null >/dev/null 2>"$QUIV_E2E_WORK/box-warning.err" &
pid=$!
answer=$(w "$QUIV_DLGCLIENT" 30 Quiventhalmor) || true
line() { sed -n "s/^$1=//p" <<<"$answer"; }
expect_eq "warning box: appears" "$(line found)" yes
expect_eq "warning box: caption" "$(line caption)" Quiventhalmor
expect_match "warning box: the text ends with the verdict" "$(line text)" "\\\\r\\\\n${deadline//(/\\(}"
expect_eq "warning box: icon" "$(line icon)" warning
expect_eq "warning box: buttons" "$(line buttons)" "1:OK"
await_exit "$pid"
expect_eq "warning box: then the exe ends with" "$exit_rc" 3
w reg delete "$POLICY_KEY" /f /reg:64 >/dev/null

log "paused"
answer=$(qctl pause "$SERVICE")
expect_eq "qctl pause" "$(field "$answer" result)" ok
qctl wait "$SERVICE" PAUSED 15 >/dev/null || not_ok "not PAUSED within 15 s"
run_status paused
expect_report paused 2 "$not_in_effect"
expect_line "paused: the service line" "$report" \
  "Service $SERVICE: paused, automatic start; its program is this exe."
qctl continue "$SERVICE" >/dev/null
qctl wait "$SERVICE" RUNNING 15 >/dev/null || not_ok "not RUNNING again within 15 s"

log "on the display: an information box when it is in effect"
hour=$(local_hour)
poll 10 hours_hold_since "$hour" || true
wine "$QUIV_EXE" /status </dev/null >/dev/null 2>"$QUIV_E2E_WORK/box-info.err" &
pid=$!
answer=$(w "$QUIV_DLGCLIENT" 30 Quiventhalmor) || true
expect_eq "information box: caption" "$(line caption)" Quiventhalmor
expect_match "information box: the first line" "$(line text)" \
  "^Service $SERVICE: running, automatic start; its program is this exe\\.\\\\r\\\\n"
expect_eq "information box: icon" "$(line icon)" information
await_exit "$pid"
expect_eq "information box: then the exe ends with" "$exit_rc" 0

log "/silent on the display: no box, only the exit code"
wine "$QUIV_EXE" /status /silent </dev/null >/dev/null 2>&1 &
pid=$!
answer=$(w "$QUIV_DLGCLIENT" 5 Quiventhalmor) || true
expect_eq "silent: no box" "$(line found)" no
await_exit "$pid"
expect_eq "silent: exit code" "$exit_rc" 0

answer=$(qctl stopwait "$SERVICE" 30) || not_ok "the service did not stop: $answer"
wine "$QUIV_EXE" /uninstall /silent >/dev/null 2>&1 || not_ok "/uninstall /silent failed"
finish
