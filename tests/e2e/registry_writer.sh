#!/usr/bin/env bash
# The active-hours writer of the program, linked into RegistryWriterCheck.exe, against
# Wine's real registry: its table of cases is in RegistryWriterCheck.cpp.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_REGCHECK:?}"

make_prefix
start_session

hour_before=$(local_hour)
rc=0
w "$QUIV_REGCHECK" >"$QUIV_E2E_WORK/check.out" 2>&1 || rc=$?
sed 's/^/    /' "$QUIV_E2E_WORK/check.out"
expect_match "every case held" "$(tail -n 1 "$QUIV_E2E_WORK/check.out")" '^[0-9]+ passed, 0 failed$'
expect_eq "RegistryWriterCheck.exe ends with" "$rc" 0
log "seen from reg, outside the program:"
expect_hours "the 64-bit view holds the present window" "$hour_before" "$(local_hour)"
expect_eq "the 32-bit view" "$(active_hours 32)" "absent / absent"

finish
