#!/usr/bin/env bash
# Writes the Intune scripts as they ship into OUTDIR: Detect-Quiventhalmor.ps1 and
# Remediate-Quiventhalmor.ps1, each with packaging/intune/Quiventhalmor-Common.ps1 written in
# at its one line "# Quiventhalmor-Common.ps1 goes here.", and Status-Quiventhalmor.cmd beside
# them as it stands. Intune takes each script as one file, so the shared functions stand once
# in the source and twice only in what ships. scripts/package.sh calls it for dist/intune/,
# scripts/test-powershell.sh for the copies the Pester tests run.
#
#   scripts/splice-intune.sh OUTDIR
#     QUIV_INTUNE_SOURCE  the folder of the sources (default: packaging/intune), for tests
#
# It ends with 1, writing nothing, when a script holds the line other than once or a spliced
# script would be larger than Intune takes. The limit is 200 KB: the figure that Microsoft
# Learn's Remediations page is quoted with for a detection or remediation script (the page
# itself was not read here).
set -euo pipefail

readonly MARKER='# Quiventhalmor-Common.ps1 goes here.'
readonly LIMIT=204800
source_dir=${QUIV_INTUNE_SOURCE:-"$(cd "$(dirname "$0")/.." && pwd)/packaging/intune"}

die() {
  echo "splice-intune.sh: $*" >&2
  exit 1
}

out=${1:?usage: scripts/splice-intune.sh OUTDIR}
common="$source_dir/Quiventhalmor-Common.ps1"
[ -f "$common" ] || die "$common is missing"
mkdir -p "$out"
work=$(mktemp -d "$out/.splice.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The shared text without its own header: everything after the first blank line.
awk 'body { print } /^$/ && !body { body = 1 }' "$common" >"$work/common"

for name in Detect-Quiventhalmor.ps1 Remediate-Quiventhalmor.ps1; do
  script="$source_dir/$name"
  count=$(grep -cxF -- "$MARKER" "$script" || true)
  [ "$count" -eq 1 ] || die "$name holds the line '$MARKER' $count times, not once"
  awk -v marker="$MARKER" -v common="$work/common" '
    $0 == marker { while ((getline line < common) > 0) print line; next }
    { print }' "$script" >"$work/$name"
  size=$(wc -c <"$work/$name")
  [ "$size" -le "$LIMIT" ] || die "$name would have $size bytes, more than Intune's $LIMIT"
done
cp "$source_dir/Status-Quiventhalmor.cmd" "$work/"
for name in Detect-Quiventhalmor.ps1 Remediate-Quiventhalmor.ps1 Status-Quiventhalmor.cmd; do
  mv "$work/$name" "$out/$name"
done
