#!/usr/bin/env bash
# What /install adds for Event Viewer and the Services console: the two event sources with
# the exe as their message file, the service's description, and the message table in the
# exe that turns each entry into exactly its own text; and that /uninstall takes the
# sources away again.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_MSGTEXT:?}" "${QUIV_EVENT_IDS:?}"

make_prefix
place_exe
start_session

exe_path=$(w winepath -w "$QUIV_EXE")

log "/install /silent: the sources and the description"
rc=0
wine_launch "$QUIV_EXE" /install /silent >"$QUIV_E2E_WORK/install.out" 2>&1 || rc=$?
expect_eq "/install /silent ends with" "$rc" 0
for source in "${EVENT_SOURCES[@]}"; do
  # The 64-bit view is where the event log service reads; the key is shared by both views.
  for view in 64 32; do
    expect_eq "$source ($view-bit view): EventMessageFile" \
      "$(reg_value "HKLM\\$EVENTLOG_KEY\\$source" EventMessageFile $view)" "REG_EXPAND_SZ $exe_path"
    expect_eq "$source ($view-bit view): TypesSupported" \
      "$(reg_value "HKLM\\$EVENTLOG_KEY\\$source" TypesSupported $view)" "REG_DWORD 0x7"
  done
  expect_eq "$source: its values" \
    "$(reg_values "HKLM\\$EVENTLOG_KEY\\$source" 64 | cut -d'|' -f1 | sort | tr '\n' ' ')" \
    "EventMessageFile TypesSupported "
done
expect_eq "service key: Description" "$(reg_value "$SERVICE_KEY" Description 64)" \
  "REG_SZ $DESCRIPTION"

log "the exe's message table, read as Event Viewer reads it"
# Texts the program writes, one with a quote, an umlaut and a percent sign, which
# FormatMessage must pass through untouched.
entry_texts=(
  "Der Dienstprozess konnte keine Verbindung zum Dienstcontroller herstellen"
  "An unexpected error occured, stopping service. Fehler beim Setzen der Daten für 'ActiveHoursEnd' (100% %2)"
)
# The IDs of the table of event IDs (src/constants/EventIds.h), as the build read them.
mapfile -t event_ids <"$QUIV_EVENT_IDS"
[ "${#event_ids[@]}" -gt 0 ] || die "$QUIV_EVENT_IDS holds no event ID"
for id in "${event_ids[@]}"; do
  for text in "${entry_texts[@]}"; do
    expect_eq "message $id with \"${text:0:24}...\"" \
      "$(LC_ALL=C.UTF-8 w "$QUIV_MSGTEXT" "$exe_path" "$id" "$text")" "id=$id text=$text"
  done
done
# Exactly those: not the next number, nor the IDs an Application facility would have given.
next_id=$((event_ids[-1] + 1))
for id in "$next_id" 0x0FFF0000 0x0FFF0001; do
  expect_match "no message $id" "$(w "$QUIV_MSGTEXT" "$exe_path" "$id" x || true)" \
    "^id=$((id)) error=317$"
done

log "/uninstall /silent: the sources go, the log stays"
rc=0
wine_launch "$QUIV_EXE" /uninstall /silent >"$QUIV_E2E_WORK/uninstall.out" 2>&1 || rc=$?
expect_eq "/uninstall /silent ends with" "$rc" 0
for source in "${EVENT_SOURCES[@]}"; do
  expect_eq "$source: key removed" "$(reg_key "HKLM\\$EVENTLOG_KEY\\$source" 64)" absent
done
expect_eq "the Application log's key stays" "$(reg_key "HKLM\\$EVENTLOG_KEY" 64)" present
expect_eq "the service key is gone, its description with it" "$(reg_key "$SERVICE_KEY" 64)" absent

finish
