#!/usr/bin/env bash
# The boundary's contract against the Win32 backend and Wine's Windows: ContractClient.exe
# runs the rows of tests/contract/OsContract.cpp, the same rows the unit tests run against
# the simulated Windows. From CTest besides lib.sh's: QUIV_CONTRACT, the client.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

: "${QUIV_CONTRACT:?}"

make_prefix
start_session

rc=0
w "$QUIV_CONTRACT" >"$QUIV_E2E_WORK/contract.out" 2>&1 || rc=$?
sed 's/^/    /' "$QUIV_E2E_WORK/contract.out"
expect_match "every row held" "$(tail -n 1 "$QUIV_E2E_WORK/contract.out")" \
  '^[0-9]+ passed, 0 failed, [0-9]+ skipped$'
expect_eq "ContractClient.exe ends with" "$rc" 0
stop_session
finish
