#!/usr/bin/env bash
# Runs the Pester tests of the Intune scripts (tests/powershell/) with PowerShell 7: both
# scripts as they ship (spliced by scripts/splice-intune.sh) against a stand-in for the exe
# with the Windows commands mocked, their escaping against the exe's own tables of hidden
# characters (src/status/), their Windows PowerShell 5.1 syntax, the guide's
# Configuration Manager line, and one end-to-end case with the real x64 exe as a service in
# a Wine prefix of its own (built here unless QUIV_EXE names one). Without pwsh or Pester it
# says why and ends with 77, "skipped": never 0. PowerShell 7 runs them, not Windows
# PowerShell 5.1, which cannot run on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/powershell.sh
source scripts/lib/powershell.sh
powershell_path

skip() {  # why
  echo "test-powershell: SKIPPED: $1"
  exit 77
}
if [ -f "$PESTER_UNAVAILABLE" ]; then skip "$(cat "$PESTER_UNAVAILABLE") (scripts/install-deps.sh)"; fi
command -v pwsh >/dev/null || skip "pwsh is not installed: run scripts/install-deps.sh"
[ -f "$PESTER_MODULE" ] || skip "Pester $PESTER_VERSION is not in $PESTER_PACKAGES: run scripts/install-deps.sh"

if [ -z "${QUIV_EXE:-}" ]; then
  cmake --preset mingw-x64 >/dev/null
  cmake --build --preset mingw-x64
  QUIV_EXE="$PWD/build/mingw-x64/Quiventhalmor.exe"
fi
export QUIV_EXE
# The exe's own reading of a file's security, which stands in for Get-Acl under Wine.
export QUIV_SECREADER="${QUIV_SECREADER:-$(dirname "$QUIV_EXE")/tests/e2e/SecurityReader.exe}"
export QUIV_PS_WORK="$PWD/build/powershell"
# The one prefix the end-to-end tests of both builds copy, when there is one, is copied in a
# second (e2e.prefix makes it; tests/e2e/CMakeLists.txt names it).
template="$PWD/build/wine-template"
if [ -z "${PREFIX_TEMPLATE:-}" ] && [ -f "$template/system.reg" ]; then export PREFIX_TEMPLATE="$template"; fi
mkdir -p "$QUIV_PS_WORK"
# The scripts as the release ships them, which every test runs.
export QUIV_INTUNE_DIR="$QUIV_PS_WORK/intune"
scripts/splice-intune.sh "$QUIV_INTUNE_DIR"

# A hang fails the run: every wait inside has its own, shorter limit.
timeout -k 10 600 pwsh -NoProfile -NonInteractive -Command "
  \$ErrorActionPreference = 'Stop'
  Import-Module '$PESTER_MODULE'
  \$config = New-PesterConfiguration
  \$config.Run.Path = 'tests/powershell'
  \$config.Run.Exit = \$true
  \$config.Output.Verbosity = 'Detailed'
  \$config.Output.RenderMode = 'Plaintext'
  Invoke-Pester -Configuration \$config"
