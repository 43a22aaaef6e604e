#!/usr/bin/env bash
# A running service without a process: with the settings key denied to everyone's
# KEY_SET_VALUE while the service runs, its next update cannot open the key and its process
# ends with 1, without an entry or a stop report. Windows' service manager then reports the
# service stopped with 1067; Wine 8's keeps it RUNNING. /status leads with the key while it is
# denied, then, with the key writable again, with service-process-gone (exit code 2) from the
# process ID the service manager still gives; stopped and started, the service is in effect.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_KEYDACL:?}"
wine_need_tools jq

make_prefix
place_exe
start_session
install_service

# /status /json into a file: rc, the verdict line, the leading finding's code (the first of the
# verdict's weight) and what the JSON says of the process.
status_json() {  # name
  local file="$QUIV_E2E_WORK/$1.json"
  rc=0
  w "$QUIV_EXE" /status /json </dev/null >"$file" 2>>"$WINE_STDERR" || rc=$?
  jq -e . "$file" >/dev/null || die "$1: /status /json gave no JSON object: $(head -c 300 "$file")"
  verdict=$(jq -r .verdictLine "$file")
  code=$(jq -r '[.findings[] | select(.weight == "fixable") | .code] | first // "none"' "$file")
  process=$(jq -r '.service.process' "$file")
}

sc_start "$SERVICE" >/dev/null || die "sc start failed"
poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
poll 10 hours_written || die "the service wrote no window: $(active_hours 64)"
status_json running
expect_eq "running: exit code" "$rc" 0
expect_eq "running: its process" "$process" runs

log "the settings key denies everyone KEY_SET_VALUE: the process ends at its next update"
set_settings_list 'D:(D;;0x2;;;WD)(A;;KA;;;WD)'
poll 75 no_service_process || not_ok "the service's process still runs: $(sc_state "$SERVICE")"
log "sc query after the end: $(w sc query "$SERVICE" | tr -s ' ' | tr '\n' ' ')"
expect_eq "Wine 8 keeps the service" "$(sc_state "$SERVICE")" RUNNING
status_json denied
expect_eq "denied: exit code" "$rc" 2
expect_eq "denied: the leading finding, the cause" "$code" settings-key-not-writable
expect_eq "denied: its process" "$process" gone

log "the key writable again: the service is still without a process"
set_settings_list 'D:(A;;KA;;;WD)'
status_json mended
expect_eq "mended: exit code" "$rc" 2
expect_eq "mended: the leading finding" "$code" service-process-gone
expect_match "mended: the verdict line" "$verdict" \
  "^Verdict: not in effect: the service's process has gone, though it is reported running \\(exit code 2\\)\\.$"
expect_match "mended: the line names the process" \
  "$(jq -r '.findings[] | select(.code == "service-process-gone") | .text' "$QUIV_E2E_WORK/mended.json")" \
  "^Service $SERVICE: reported running, but its process has gone \\((process ID [0-9]+ ended with exit code 1|no process has process ID [0-9]+)\\)"

log "stopped and started, as the advice says"
w sc stop "$SERVICE" >/dev/null || log "sc stop: $(w sc query "$SERVICE" | tr -s ' ' | tr '\n' ' ')"
poll 30 service_is STOPPED || log "not STOPPED after sc stop: $(sc_state "$SERVICE")"
if service_is STOPPED; then
  sc_start "$SERVICE" >/dev/null || die "sc start after the stop failed"
  poll 30 service_is RUNNING || die "not RUNNING within 30 s: $(sc_state "$SERVICE")"
  status_json restarted
  expect_eq "restarted: exit code" "$rc" 0
  expect_eq "restarted: its process" "$process" runs
else
  log "Wine 8 does not stop a service whose process has gone: the stop and start is not shown here"
fi
finish
