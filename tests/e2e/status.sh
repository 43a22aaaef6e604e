#!/usr/bin/env bash
# Quiventhalmor.exe /status against a real service and real policy values: the lines and
# the exit code a script gets through standard output (a file, a pipe, a terminal, or
# /dev/null without a box), the same verdict as JSON read by a real parser (jq), the dialog
# a person gets on a display (Xvfb) when there is no standard output at all, the recipe for
# cmd, a registry that is the same before and after, a stored value the service stops
# on, reported as such by the service control manager and by /status, and a service path
# with ESC, C1, bidi and CR LF characters that shows none of them raw.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_QCTL:?}" "${QUIV_DLGCLIENT:?}" "${QUIV_NOHANDLES:?}"
wine_need_tools jq script

make_prefix
place_exe
start_display
start_session

POLICY_KEY='HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate'
AU_KEY='HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU'
MDM_KEY='HKLM\SOFTWARE\Microsoft\PolicyManager\current\device\Update'
exe_win=$(w winepath -w "$QUIV_EXE" 2>>"$WINE_STDERR")

# Runs /status with standard output into a file; sets rc and report (its lines, CR removed).
run_status() {  # name switch...
  local name=$1
  shift
  rc=0
  wine_launch "$QUIV_EXE" /status "$@" </dev/null >"$QUIV_E2E_WORK/$name.out" \
    2>"$QUIV_E2E_WORK/$name.err" || rc=$?
  report=$(tr -d '\r' <"$QUIV_E2E_WORK/$name.out")
}

expect_line() {  # what text line
  if grep -qxF -- "$3" <<<"$2"; then ok "$1"; else not_ok "$1: no line [$3] in [$2]"; fi
}

# /status /json into a file, read by jq: one object, its exitCode the process's exit code,
# its verdict word and its verdict line those of the text report.
expect_json() {  # what exit-code verdict-word verdict-line
  local file="$QUIV_E2E_WORK/$1.json" json_rc=0
  wine_launch "$QUIV_EXE" /STATUS -Json </dev/null >"$file" 2>>"$WINE_STDERR" || json_rc=$?
  if ! jq -e 'type == "object" and .schema == 1' "$file" >/dev/null 2>&1; then
    not_ok "$1: /status /json gave no JSON object: $(head -c 300 "$file")"
    return
  fi
  expect_eq "$1: JSON exitCode is the exit code" "$(jq -r .exitCode "$file")" "$json_rc"
  expect_eq "$1: JSON exit code" "$json_rc" "$2"
  expect_eq "$1: JSON verdict" "$(jq -r .verdict "$file")" "$3"
  expect_eq "$1: JSON verdict line" "$(jq -r .verdictLine "$file")" "$4"
  expect_eq "$1: JSON without BOM" "$(head -c 1 "$file")" "{"
}

# The checks every report gets: its exit code, the verdict that says the same, and the
# same verdict as JSON.
expect_report() {  # what exit-code verdict-line verdict-word
  expect_eq "$1: exit code" "$rc" "$2"
  expect_eq "$1: last line" "$(tail -n 1 <<<"$report")" "$3"
  expect_eq "$1: lines end with CR LF" "$(grep -c $'\r$' "$QUIV_E2E_WORK/$1.out")" \
    "$(wc -l <<<"$report")"
  expect_json "$1" "$2" "$4" "$3"
}

expect_finding() {  # what code weight
  expect_eq "$1: finding $2" \
    "$(jq -r --arg c "$2" '[.findings[] | select(.code == $c) | .weight] | first // "none found"' \
      "$QUIV_E2E_WORK/$1.json")" "$3"
}

policy() {  # key name value
  w reg add "$1" /v "$2" /t REG_DWORD /d "$3" /f /reg:64 >/dev/null || die "reg add $1 $2 failed"
}
unset_key() {  # key
  w reg delete "$1" /f /reg:64 >/dev/null 2>>"$WINE_STDERR" || true
}

in_effect="Verdict: in effect (exit code 0)."
unregistered="Verdict: not in effect: the service is not registered (exit code 2)."
policy_hours="Verdict: not in effect because of a policy: Group Policy sets the active hours (exit code 4)."
no_reboot="Verdict: not in effect because of a policy: NoAutoRebootWithLoggedOnUsers decides restarts instead of the active hours (exit code 4)."
mdm_scheduled="Verdict: not in effect because of a policy: MDM policy restarts at a scheduled time (AllowAutoUpdate 3) (exit code 4)."
deadline="Verdict: in effect, but a deadline can force a restart: Group Policy sets a deadline for quality updates (exit code 3)."
manual="Verdict: in effect until the next restart: set automatic start (exit code 2)."
hours_inside='^Stored active hours \(HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings, 64-bit view\): ActiveHoursStart [0-9]+, ActiveHoursEnd [0-9]+, both hours; the present local time [0-9]{2}:[0-9]{2} lies inside the window [0-9:]+-[0-9:]+\.$'

log "not registered"
run_status unregistered
expect_report unregistered 2 "$unregistered" not-in-effect
expect_line "unregistered: the service line" "$report" "Service $SERVICE: not registered."
expect_eq "unregistered: nothing on standard error" "$(cat "$QUIV_E2E_WORK/unregistered.err")" ""
expect_finding unregistered service-not-registered fixable

log "installed and started: running, the hours right"
install_service
sc_start "$SERVICE" >/dev/null || die "sc start failed"
answer=$(qctl wait "$SERVICE" RUNNING 30) || die "not RUNNING within 30 s: $answer"
hour=$(local_hour)
poll 10 hours_hold_since "$hour" || die "the service did not write the hours: $(active_hours 64)"
run_status running
expect_report running 0 "$in_effect" in-effect
expect_line "running: the service line" "$report" \
  "Service $SERVICE: running, automatic start; its program is this exe."
expect_match "running: the stored hours, inside the window" "$(sed -n 2p <<<"$report")" "$hours_inside"
expect_line "running: no restart pending" "$report" "No restart is pending for installed updates."
expect_eq "running: JSON service state" "$(jq -r .service.state "$QUIV_E2E_WORK/running.json")" running
expect_eq "running: JSON program is this exe" \
  "$(jq -r .service.programIsThisExe "$QUIV_E2E_WORK/running.json")" true
expect_eq "running: JSON stored hours as read" \
  "$(jq -r '[.activeHours.values[] | .name + "=" + .type] | join(",")' "$QUIV_E2E_WORK/running.json")" \
  "ActiveHoursStart=REG_DWORD,ActiveHoursEnd=REG_DWORD"

log "the same through a pipe"
piped=$(wine_launch "$QUIV_EXE" /status </dev/null 2>>"$WINE_STDERR" | tr -d '\r'; echo "rc=${PIPESTATUS[0]}")
expect_eq "piped: exit code" "$(tail -n 1 <<<"$piped")" "rc=0"
# The two runs may fall either side of a minute's turn: the present minute is not compared.
same_minute() { sed -E 's/local time [0-9]{2}:[0-9]{2}/local time hh:mm/'; }
expect_eq "piped: the same lines as into the file" "$(sed '$d' <<<"$piped" | same_minute)" \
  "$(same_minute <<<"$report")"
piped=$(wine_launch "$QUIV_EXE" /status /json </dev/null 2>>"$WINE_STDERR" | jq -r .exitCode; echo "rc=${PIPESTATUS[0]}")
expect_eq "piped JSON: exitCode, then the exit code" "$(tr '\n' ' ' <<<"$piped")" "0 rc=0 "

log "a registry snapshot before and after: /status writes nothing"
policy "$MDM_KEY" ActiveHoursMaxRange 18
snapshot() {  # file
  local root
  for root in 'HKLM\SOFTWARE' 'HKLM\SYSTEM\CurrentControlSet\Services'; do
    w reg export "$root" "$QUIV_E2E_WORK/part.reg" /reg:64 /y >/dev/null 2>>"$WINE_STDERR" ||
      die "reg export $root failed"
    cat "$QUIV_E2E_WORK/part.reg"
  done >"$1"
}
hour=$(local_hour)
snapshot "$QUIV_E2E_WORK/before.reg"
run_status snap-file
run_status snap-silent /silent
wine_launch "$QUIV_EXE" /status </dev/null 2>>"$WINE_STDERR" | cat >/dev/null
wine_launch "$QUIV_EXE" /status /json </dev/null 2>>"$WINE_STDERR" | cat >/dev/null
wine_launch "$QUIV_EXE" /status /json /silent </dev/null >/dev/null 2>>"$WINE_STDERR" || true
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
  "MDM policy limits the active hours to 18 hours (ActiveHoursMaxRange 18): room for the service's 12."
unset_key "$MDM_KEY"

log "active hours set by Group Policy"
policy "$POLICY_KEY" SetActiveHours 1
policy "$POLICY_KEY" ActiveHoursStart 8
policy "$POLICY_KEY" ActiveHoursEnd 17
run_status policy-hours
expect_report policy-hours 4 "$policy_hours" policy-override
expect_line "policy-hours: the policy line" "$report" \
  "Group Policy sets the active hours (SetActiveHours 1, ActiveHoursStart 8, ActiveHoursEnd 17): Windows goes by those, not by the service's."
expect_finding policy-hours policy-active-hours policy
policy "$POLICY_KEY" SetActiveHours 0
run_status policy-hours-off
expect_report policy-hours-off 0 "$in_effect" in-effect
unset_key "$POLICY_KEY"

log "no auto-restart with logged on users: with AUOptions 4, with 3, and switched off"
policy "$AU_KEY" NoAutoRebootWithLoggedOnUsers 1
policy "$AU_KEY" AUOptions 4
run_status no-reboot
expect_report no-reboot 4 "$no_reboot" policy-override
expect_finding no-reboot policy-no-auto-reboot-with-users policy
policy "$AU_KEY" AUOptions 3
run_status no-reboot-au3
expect_report no-reboot-au3 0 "$in_effect" in-effect
expect_finding no-reboot-au3 policy-no-auto-reboot-with-users none
policy "$AU_KEY" AUOptions 4
policy "$AU_KEY" NoAutoRebootWithLoggedOnUsers 0
run_status no-reboot-off
expect_report no-reboot-off 0 "$in_effect" in-effect
unset_key "$AU_KEY"

log "AUOptions 7: notify for install and notify for restart, no automatic restart"
policy "$AU_KEY" AUOptions 7
run_status auoptions7
expect_report auoptions7 0 "$in_effect" in-effect
expect_finding auoptions7 policy-automatic-updates none
unset_key "$AU_KEY"

log "MDM: install and restart at a specified time, and the default"
policy "$MDM_KEY" AllowAutoUpdate 3
policy "$MDM_KEY" ScheduledInstallTime 3
run_status mdm-scheduled
expect_report mdm-scheduled 4 "$mdm_scheduled" policy-override
expect_finding mdm-scheduled mdm-scheduled-restart policy
policy "$MDM_KEY" AllowAutoUpdate 2
run_status mdm-default
expect_report mdm-default 0 "$in_effect" in-effect
unset_key "$MDM_KEY"

log "a deadline for quality updates"
policy "$POLICY_KEY" SetComplianceDeadline 1
policy "$POLICY_KEY" ConfigureDeadlineForQualityUpdates 7
policy "$POLICY_KEY" ConfigureDeadlineGracePeriod 2
run_status deadline
expect_report deadline 3 "$deadline" deadline
expect_line "deadline: the deadline line" "$report" \
  "Group Policy sets a deadline for quality updates: 7 days (ConfigureDeadlineForQualityUpdates), grace period 2 days (ConfigureDeadlineGracePeriod): after them Windows restarts regardless of active hours."

# What a person sees: the box as drawn, kept beside the logs (not compared).
snap_box() {  # file
  poll 20 xdotool search --name '^Quiventhalmor$' >/dev/null 2>&1 || return 0
  sleep 1
  import -display "$DISPLAY" -window root "$1" 2>/dev/null || true
}

log "into /dev/null and into a terminal, on the display: the report goes there, no box"
wine_launch "$QUIV_EXE" /status </dev/null >/dev/null 2>>"$WINE_STDERR" &
pid=$!
answer=$(w "$QUIV_DLGCLIENT" 5 Quiventhalmor) || true
expect_eq "/dev/null: no box" "$(sed -n 's/^found=//p' <<<"$answer")" no
await_exit "$pid"
expect_eq "/dev/null: the exe ends by itself with" "$exit_rc" 3
# A terminal is a character device too. Wine's console output wraps at 80 columns and adds
# escape sequences: compared without them and without line ends.
tty_rc=0
tty_out=$(script -qec "'$WINE_LAUNCH' '$QUIV_EXE' /status" /dev/null </dev/null 2>>"$WINE_STDERR") ||
  tty_rc=$?
tty_flat=$(printf '%s\n' "$tty_out" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r\n')
expect_eq "terminal: exit code" "$tty_rc" 3
if [[ $tty_flat == *"$deadline"* ]]; then
  ok "terminal: the report is written there"
else
  not_ok "terminal: no verdict line in [$tty_out]"
fi

log "on the display, without any standard handle: a warning box for the deadline, read back and answered with OK"
wine_launch "$QUIV_NOHANDLES" "$exe_win" /status </dev/null >/dev/null 2>"$QUIV_E2E_WORK/box-warning.err" &
pid=$!
snap_box "$QUIV_E2E_WORK/box-warning.png"
answer=$(w "$QUIV_DLGCLIENT" 30 Quiventhalmor) || true
line() { sed -n "s/^$1=//p" <<<"$answer"; }
box_text=$(line text)
expect_eq "warning box: appears" "$(line found)" yes
expect_eq "warning box: caption" "$(line caption)" Quiventhalmor
expect_match "warning box: opens with the verdict and what to do" "$box_text" \
  '^In effect, but a deadline can force a restart: Group Policy sets a deadline for quality updates\.\\r\\nThe active hours hold'
expect_match "warning box: the findings, a blank line between them" "$box_text" \
  "\\\\r\\\\n\\\\r\\\\nService $SERVICE: running, automatic start; its program is this exe\\.\\\\r\\\\n\\\\r\\\\nStored active hours "
expect_match "warning box: ends with the exit code" "$box_text" '\\r\\n\\r\\n\(exit code 3\)$'
expect_eq "warning box: icon" "$(line icon)" warning
expect_eq "warning box: buttons" "$(line buttons)" "1:OK"
await_exit "$pid"
expect_eq "warning box: then the exe ends with" "$exit_rc" 3
unset_key "$POLICY_KEY"

log "running on manual start: in effect until the next restart"
# Wine's sc config does not change it; qctl does, with ChangeServiceConfig as sc would.
qctl starttype "$SERVICE" demand >/dev/null || die "qctl starttype demand failed"
run_status manual
expect_report manual 2 "$manual" not-in-effect
expect_finding manual service-not-automatic fixable
qctl starttype "$SERVICE" auto >/dev/null || die "qctl starttype auto failed"
run_status automatic-again
expect_report automatic-again 0 "$in_effect" in-effect

log "paused"
answer=$(qctl pause "$SERVICE")
expect_eq "qctl pause" "$(field "$answer" result)" ok
qctl wait "$SERVICE" PAUSED 15 >/dev/null || not_ok "not PAUSED within 15 s"
run_status paused
expect_report paused 2 "Verdict: not in effect: the service is paused (exit code 2)." not-in-effect
expect_line "paused: the service line" "$report" \
  "Service $SERVICE: paused, automatic start; its program is this exe."
qctl continue "$SERVICE" >/dev/null
qctl wait "$SERVICE" RUNNING 15 >/dev/null || not_ok "not RUNNING again within 15 s"

log "on the display, without any standard handle: an information box when it is in effect"
hour=$(local_hour)
poll 10 hours_hold_since "$hour" || true
wine_launch "$QUIV_NOHANDLES" "$exe_win" /status </dev/null >/dev/null 2>"$QUIV_E2E_WORK/box-info.err" &
pid=$!
snap_box "$QUIV_E2E_WORK/box-info.png"
answer=$(w "$QUIV_DLGCLIENT" 30 Quiventhalmor) || true
expect_eq "information box: caption" "$(line caption)" Quiventhalmor
expect_match "information box: the verdict first" "$(line text)" \
  "^In effect\\.\\\\r\\\\nWindows Update keeps its automatic restarts out of the service's active hours\\.\\\\r\\\\n\\\\r\\\\nService $SERVICE: running"
expect_eq "information box: icon" "$(line icon)" information
await_exit "$pid"
expect_eq "information box: then the exe ends with" "$exit_rc" 0

log "/silent on the display: no box, only the exit code; /json on the display: no box either"
for switches in "/silent" "/json"; do
  # shellcheck disable=SC2086 # one or two switches
  wine_launch "$QUIV_NOHANDLES" "$exe_win" /status $switches </dev/null >/dev/null 2>>"$WINE_STDERR" &
  pid=$!
  answer=$(w "$QUIV_DLGCLIENT" 5 Quiventhalmor) || true
  expect_eq "$switches: no box" "$(line found)" no
  await_exit "$pid"
  expect_eq "$switches: exit code" "$exit_rc" 0
done

log "cmd: the report and %errorlevel% from a command script"
script="$WINEPREFIX/drive_c/quiv-status.cmd"
printf '%s\r\n' '@echo off' \
  "\"$exe_win\" /status" \
  'set code=%errorlevel%' \
  'echo exit code: %code%' \
  'exit /b %code%' >"$script"
cmd_rc=0
cmd_out=$(wine_launch cmd /c 'C:\quiv-status.cmd' </dev/null 2>>"$WINE_STDERR" | tr -d '\r') || cmd_rc=$?
expect_eq "cmd: the last line of the report" "$(sed -n '$p' <<<"$cmd_out" | sed 's/^exit code: //')" 0
expect_eq "cmd: the script's own exit code" "$cmd_rc" 0
expect_line "cmd: the report's verdict" "$cmd_out" "$in_effect"

log "stopped, and stopped under active hours set by policy"
answer=$(qctl stopwait "$SERVICE" 30) || not_ok "the service did not stop: $answer"
run_status stopped
expect_report stopped 2 "Verdict: not in effect: the service is stopped (exit code 2)." not-in-effect
expect_finding stopped service-stopped fixable
policy "$POLICY_KEY" SetActiveHours 1
run_status stopped-policy
expect_report stopped-policy 4 "$policy_hours" policy-override
expect_finding stopped-policy service-stopped fixable
unset_key "$POLICY_KEY"

# type|data|the size the service's 4-byte read reports. The service stops on either at its
# first update; /status names the value as the cause, and deleting the value mends it.
log "a stored ActiveHoursStart the service cannot use: it stops with 1066/1, /status says why"
while IFS='|' read -r type data size; do
  w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t "$type" /d "$data" /f /reg:64 >/dev/null ||
    die "reg add $type failed"
  start_service_that_stops
  answer=$(qctl wait "$SERVICE" STOPPED 30) || true
  expect_eq "$type: stopped" "$(field "$answer" state)" STOPPED
  expect_eq "$type: Win32 exit code" "$(field "$answer" win32_exit)" 1066
  expect_eq "$type: service-specific exit code" "$(field "$answer" service_exit)" 1
  sc_query=$(w sc query "$SERVICE")
  expect_match "$type: sc query WIN32_EXIT_CODE" "$sc_query" 'WIN32_EXIT_CODE +: 1066'
  expect_match "$type: sc query SERVICE_EXIT_CODE" "$sc_query" 'SERVICE_EXIT_CODE +: 1 '
  name="unusable-$type"
  run_status "$name"
  expect_report "$name" 2 "Verdict: not in effect: the service stops on the stored ActiveHoursStart ($type, $size bytes), which it does not repair (exit code 2)." not-in-effect
  json="$QUIV_E2E_WORK/$name.json"
  expect_eq "$type: the new finding leads" "$(jq -r '.findings[0].code' "$json")" hours-unusable
  expect_eq "$type: it names the value, its type and size" \
    "$(jq -r '.findings[0].values | map(.name + " " + .type + " " + (.size | tostring)) | join(",")' "$json")" \
    "ActiveHoursStart $type $size"
  expect_eq "$type: JSON exit codes" "$(jq -r '"\(.service.win32ExitCode)/\(.service.serviceExitCode)"' "$json")" \
    "1066/1"
  expect_line "$type: the service's line" "$report" \
    "Service $SERVICE: stopped after an error (code 1: a stored active-hours value could not be read or written), automatic start; its program is this exe."
  expect_eq "$type: the value is left as it was" "$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64 | cut -d' ' -f1)" "$type"
  # The mend the finding names: delete the value, and the service writes it again.
  w reg delete "$SETTINGS_KEY" /v ActiveHoursStart /f /reg:64 >/dev/null || die "reg delete failed"
  sc_start "$SERVICE" >/dev/null || die "sc start failed"
  qctl wait "$SERVICE" RUNNING 30 >/dev/null || not_ok "$type: not RUNNING again after the delete"
  hour=$(local_hour)
  poll 10 hours_hold_since "$hour" || not_ok "$type: the service did not write the value again"
  run_status "$name-mended"
  expect_report "$name-mended" 0 "$in_effect" in-effect
  qctl stopwait "$SERVICE" 30 >/dev/null || not_ok "$type: the service did not stop"
done <<'CASES'
REG_SZ|9|2
REG_QWORD|9|8
CASES

log "a service path with ESC, C1 CSI, U+202E, U+2028 and CR LF: none of them raw in the text or JSON"
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
registered_path=$(reg_value "$SERVICE_KEY" ImagePath 64 | cut -d' ' -f2-)
forged="Verdict: in effect (exit code 0)."
# As bytes: $'\u...' would depend on the locale the suite runs in.
evil=$'C:\\Evil Place\e[2J\xe2\x80\xae\xc2\x9b\r\n'"$forged"$'\xe2\x80\xa8\\Quiventhalmor.exe'
qctl binpath "$SERVICE" "$(hex_of "$evil")" >/dev/null || die "qctl binpath failed"
run_status forged-path
expect_eq "forged path: exit code" "$rc" 2
names=(ESC U+202E U+009B U+2028 CR)
chars=($'\e' $'\xe2\x80\xae' $'\xc2\x9b' $'\xe2\x80\xa8' $'\r')
raw_count() {  # file index
  grep -c -F -- "${chars[$2]}" "$1" || true
}
for i in 0 1 2 3; do
  expect_eq "forged path: no raw ${names[$i]} in the text" "$(raw_count "$QUIV_E2E_WORK/forged-path.out" "$i")" 0
done
expect_eq "forged path: every CR is a line's end" "$(tr -cd '\r' <"$QUIV_E2E_WORK/forged-path.out" | wc -c)" \
  "$(wc -l <<<"$report")"
expect_match "forged path: the last line is the real verdict" "$(tail -n 1 <<<"$report")" \
  '^Verdict: not in effect: .*\(exit code 2\)\.$'
expect_eq "forged path: no forged line" "$(grep -c -xF -- "$forged" <<<"$report")" 0
expect_line "forged path: the service line shows it escaped" "$report" \
  "Service $SERVICE: stopped, automatic start; its program is C:\\Evil Place\\u001b[2J\\u202e\\u009b\\u000d\\u000a$forged\\u2028\\Quiventhalmor.exe, not this exe."
wine_launch "$QUIV_EXE" /status /json </dev/null >"$QUIV_E2E_WORK/forged-path.json" 2>>"$WINE_STDERR" || true
for i in 0 1 2 3 4; do
  expect_eq "forged path: no raw ${names[$i]} in the JSON" "$(raw_count "$QUIV_E2E_WORK/forged-path.json" "$i")" 0
done
expect_eq "forged path: the JSON gives the path as registered" \
  "$(jq -r .service.program "$QUIV_E2E_WORK/forged-path.json")" "$evil"
qctl binpath "$SERVICE" "$(hex_of "$registered_path")" >/dev/null || die "qctl binpath (back) failed"

wine_launch "$QUIV_EXE" /uninstall /silent >/dev/null 2>>"$WINE_STDERR" || not_ok "/uninstall /silent failed"
finish
