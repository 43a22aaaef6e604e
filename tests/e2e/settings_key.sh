#!/usr/bin/env bash
# A settings key the service may not write: with its access list denying KEY_SET_VALUE, /status
# leads with settings-key-not-writable before and after the service's process has ended on it,
# and names it no more once the list is mended, nor for an inherit-only deny or a null list.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_KEYDACL:?}"
wine_need_tools jq

make_prefix
place_exe
start_session
install_service

settings='SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
w reg add "HKLM\\$settings" /f /reg:64 >/dev/null || die "reg add of the settings key failed"

# /status /json into a file: rc, and the leading finding's code (the first of the verdict's weight).
status_json() {  # name
  rc=0
  wine_launch "$QUIV_EXE" /status /json </dev/null >"$QUIV_E2E_WORK/$1.json" 2>>"$WINE_STDERR" || rc=$?
  verdict=$(jq -r .verdictLine "$QUIV_E2E_WORK/$1.json")
  code=$(jq -r '[.findings[] | select(.weight == "fixable") | .code] | first // "none"' \
    "$QUIV_E2E_WORK/$1.json")
}

log "the settings key denies everyone KEY_SET_VALUE, and the service is not started"
set_settings_list 'D:(D;;0x2;;;WD)(A;;KA;;;WD)'
status_json denied
expect_eq "denied: exit code" "$rc" 2
expect_eq "denied: the leading finding" "$code" settings-key-not-writable
expect_eq "denied: verdict line" "$verdict" \
  "Verdict: not in effect: LocalSystem may not set values in the settings key (exit code 2)."
expect_match "denied: the line names the entry" \
  "$(jq -r '.findings[] | select(.code == "settings-key-not-writable") | .text' "$QUIV_E2E_WORK/denied.json")" \
  'entry 1, deny 0x00000002 to S-1-1-0 denies KEY_SET_VALUE'

log "started, the service's process ends on it; /status still leads with the key"
sc_start "$SERVICE" >/dev/null || true
poll 30 service_is RUNNING || true
poll 30 no_service_process || not_ok "the service's process still runs: $(sc_state "$SERVICE")"
# Windows' service manager marks such a service STOPPED with 1067; Wine 8's keeps it RUNNING.
log "sc query after the end: $(w sc query "$SERVICE" | tr -s ' ' | tr '\n' ' ')"
status_json ended
expect_eq "ended: exit code" "$rc" 2
expect_eq "ended: the leading finding" "$code" settings-key-not-writable

# The number of findings of the settings key in /status /json's file of that name.
key_findings() {  # name
  jq -r '[.findings[] | select(.code | startswith("settings-key"))] | length' "$QUIV_E2E_WORK/$1.json"
}

log "the list mended, /status no longer names the key"
set_settings_list 'D:(A;;KA;;;WD)'
status_json mended
expect_eq "mended: no finding of the key" "$(key_findings mended)" 0

# A deny that only keys below inherit denies nothing on the key itself: the Win32 backend
# must hand the entry's flags up as the list holds them.
log "an inherit-only deny of KEY_SET_VALUE before a grant of all"
set_settings_list 'D:(D;IO;0x2;;;WD)(A;;KA;;;WD)'
status_json inherit_only
expect_eq "inherit-only deny: no finding of the key" "$(key_findings inherit_only)" 0

# "A null DACL grants full access to any user that requests it" (Microsoft, "Null DACLs and
# Empty DACLs").
log "no access list at all"
set_settings_list 'D:NO_ACCESS_CONTROL'
status_json null_list
expect_eq "null list: no finding of the key" "$(key_findings null_list)" 0
finish
