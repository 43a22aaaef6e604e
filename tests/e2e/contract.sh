#!/usr/bin/env bash
# The boundary's contract against the Win32 backend and Wine's Windows: ContractClient.exe
# runs the rows of tests/contract/OsContract.cpp, the same rows the unit tests run against
# the simulated Windows. It runs on a display of its own, where dlgclient.exe answers the
# dialog row's box as a person would; the standard streams row's lines land in the output.
# From CTest besides lib.sh's: QUIV_CONTRACT, the client.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_CONTRACT:?}" "${QUIV_DLGCLIENT:?}"

make_prefix
start_display
start_session

wine_launch "$QUIV_CONTRACT" </dev/null >"$QUIV_E2E_WORK/contract.out" 2>&1 &
pid=$!
answer=$(w "$QUIV_DLGCLIENT" 60 "Quiventhalmor contract") || true
await_exit "$pid"
tr -d '\r' <"$QUIV_E2E_WORK/contract.out" >"$QUIV_E2E_WORK/contract.txt"
sed 's/^/    /' "$QUIV_E2E_WORK/contract.txt"
line() { sed -n "s/^$1=//p" <<<"$answer"; }
expect_eq "the dialog row's box appears" "$(line found)" yes
expect_eq "its text" "$(line text)" "ShowDialog returns once OK is pressed"
expect_eq "its icon" "$(line icon)" information
expect_eq "it goes with OK" "$(line closed)" yes
for stream in output error; do
  expect_eq "the standard $stream row's line" \
    "$(grep -c "^contract: standard $stream reached$" "$QUIV_E2E_WORK/contract.txt")" 1
done
expect_match "every row held" "$(tail -n 1 "$QUIV_E2E_WORK/contract.txt")" \
  '^[0-9]+ passed, 0 failed, [0-9]+ skipped$'
expect_eq "ContractClient.exe ends with" "$exit_rc" 0
stop_session
finish
