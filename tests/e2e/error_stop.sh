#!/usr/bin/env bash
# A wrongly typed ActiveHoursStart stops the service: one error entry in the event log
# (event id 1) that names the value, the stop reported as an error (1066, the service's
# own code 1, which sc query shows too), the process gone with exit code 0, and the value
# itself left as it was for the person who has to look at it.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

make_prefix
place_exe
start_session
install_service

prefix="An unexpected error occured, stopping service. "

# REG_SZ data | the error the entry must name. The 4-byte read takes a text in its
# single-byte form: up to three characters and the NUL fit, so the type is what fails;
# a longer string fails the read itself.
while IFS='|' read -r data error; do
  log "ActiveHoursStart as REG_SZ \"$data\""
  w reg add "$SETTINGS_KEY" /v ActiveHoursStart /t REG_SZ /d "$data" /f /reg:64 >/dev/null
  runs_before=$(service_runs "$SERVICE" | wc -l)
  start_service_that_stops
  answer=$(qctl wait "$SERVICE" STOPPED 30) || true
  expect_eq "state" "$(field "$answer" state)" STOPPED
  expect_eq "the service's exit code" "$(field "$answer" win32_exit)" 1066
  expect_eq "the service-specific exit code" "$(field "$answer" service_exit)" 1
  sc_query=$(w sc query "$SERVICE" | tr -d '\r')
  expect_match "sc query: WIN32_EXIT_CODE" "$sc_query" 'WIN32_EXIT_CODE +: 1066'
  expect_match "sc query: SERVICE_EXIT_CODE" "$sc_query" 'SERVICE_EXIT_CODE +: 1 '
  poll 10 no_service_process || true
  expect_eq "service processes left" "$(wine_pids Quiventhalmor.exe | wc -l)" 0
  expect_eq "runs of the service" "$(service_runs "$SERVICE" | wc -l)" $((runs_before + 1))
  run=$(last_service_run)
  expect_eq "reports of the run" "$(status_history "$run")" \
    "START_PENDING START_PENDING RUNNING STOPPED"
  # source|type|category|event id|text; type 1 is an error.
  expect_eq "event-log entries of the run" "$(event_entries "$run")" \
    "$SERVICE|1|0|1|$prefix$error"
  expect_eq "the wrong value is left alone" \
    "$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64)" "REG_SZ $data"
done <<'CASES'
x|Ungültiger Datentyp für 'ActiveHoursStart'
xyz|Ungültiger Datentyp für 'ActiveHoursStart'
abcd|Fehler beim Holen der Daten für 'ActiveHoursStart'
CASES

finish
