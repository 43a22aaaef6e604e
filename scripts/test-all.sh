#!/usr/bin/env bash
# Runs every test of Quiventhalmor on a fresh Debian 12 machine: installs what is missing,
# then the unit tests (plain, under ASan+UBSan, under TSan), both Windows builds with their
# end-to-end tests under Wine, short fuzzing runs, the release packages under Wine, and two
# builds of the release from fresh clones compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

# Each stage's script is run with bash, so a lost run bit cannot skip it; a script that is
# not there at all ends the run with its name instead of an "all tests passed".
run() {  # script args...
  [ -f "$1" ] || {
    printf '\ntest-all: %s is missing: its stage cannot run\n' "$1" >&2
    exit 1
  }
  bash "$@"
}

run scripts/install-deps.sh

# First, since it takes seconds: every shell script of the tree, by its name or, without
# .sh, by its first line, with the files it sources.
step "shellcheck"
shell_scripts() {
  local file first
  git ls-files | while IFS= read -r file; do
    # A file with one line and no line end still gives its line; an empty one none.
    first=""
    if [ -f "$file" ]; then IFS= read -r first <"$file" || true; fi
    if [[ $file == *.sh || $first =~ ^#!.*(/|env\ )(ba)?sh ]]; then printf '%s\n' "$file"; fi
  done
}
mapfile -t scripts < <(shell_scripts)
shellcheck -x "${scripts[@]}"
echo "${#scripts[@]} shell scripts, shellcheck clean"

for preset in native asan tsan; do
  step "unit tests: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -L unit
done

step "fuzzing, short runs"
run scripts/fuzz.sh --short

for preset in mingw-x64 mingw-x86; do
  step "Windows build and end-to-end tests under Wine: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -L 'e2e|layering'
done

# Skipped, with its reason, where install-deps found no NuGet registry (or no .NET SDK);
# the run then ends saying so, never with "all tests passed".
step "PowerShell: the Intune scripts and the Configuration Manager line under Pester"
powershell_rc=0
run scripts/test-powershell.sh || powershell_rc=$?
case "$powershell_rc" in 0 | 77) ;; *) exit "$powershell_rc" ;; esac

step "release packages"
run scripts/package.sh
run packaging/test-packages.sh

step "reproducible release: two fresh clones built and compared byte for byte"
run scripts/verify-reproducible.sh

if [ "$powershell_rc" -eq 77 ]; then
  step "all other tests passed; the PowerShell tests were SKIPPED (the reason is above)"
  exit 0
fi
step "all tests passed"
