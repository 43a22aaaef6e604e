#!/usr/bin/env bash
# Tests the release packages in dist/ (scripts/package.sh makes them when they are missing):
# first their files (packaging/test-package-files.sh: tables, ZIP, SHA256SUMS, codes and
# times, signing with a throw-away certificate), then under Wine (packaging/test-package-wine.sh:
# installation, the service against the exe's own registration, upgrade, repeat and removal).
# Each prints one line per check; this exits non-zero when either failed.
#
# Settings: QUIV_DIST_DIR (default dist), QUIV_TEST_SKIP_WINE=1 (the files only).
set -uo pipefail
here=$(dirname "$0")

status=0
bash "$here/test-package-files.sh" || status=1
if [ "${QUIV_TEST_SKIP_WINE:-0}" = 1 ]; then
  echo "SKIP the packages under Wine (QUIV_TEST_SKIP_WINE=1)"
else
  bash "$here/test-package-wine.sh" || status=1
fi
if [ $status -eq 0 ]; then echo "PASS all package checks"; else echo "FAIL package checks"; fi
exit $status
