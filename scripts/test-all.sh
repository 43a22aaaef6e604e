#!/usr/bin/env bash
# Runs every test of Quiventhalmor on a fresh Debian 12 machine: installs what is missing,
# checks every shell script (shellcheck) and every C++ file's layout (clang-format), then the
# unit tests (plain, under ASan+UBSan, under TSan), both Windows builds with their
# end-to-end tests under Wine, short fuzzing runs, the release packages under Wine, and the
# release built again from a fresh clone and compared byte for byte with the tree's.
#
# Nothing is done twice: the benchmarks are built once (native), one Wine prefix made once
# serves every Wine test of both builds, the tests of a build run side by side (ctest -j, each
# Wine script in a copy of its own), the two Windows builds' tests at once, beside the unit
# tests and fuzzing, and Pester, the packages and the reproducible release beside all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/stages.sh
source scripts/lib/stages.sh

# As many tests at once as there are cores to run them (taskset's, if it narrows them).
jobs=$(nproc)

# Each stage's line says how far into the run it begins, so that a log shows what each took.
step() { printf '\n=== %s (at %d s)\n' "$*" "$SECONDS"; }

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

# The scripts a person types carry their run bit in the index, which is what a clone gets:
# without it the README's command gives "Permission denied". Those below tests/ (CTest and
# Pester start them) and .ci/ (CI starts it) are run through bash.
mapfile -t not_runnable < <(
  for file in "${scripts[@]}"; do
    [[ $file == tests/* || $file == .ci/* ]] && continue
    IFS= read -r first <"$file" || true
    [[ $first == '#!'* ]] || continue
    [ "$(git ls-files -s -- "$file" | cut -d' ' -f1)" == 100755 ] || printf '%s\n' "$file"
  done)
if [ "${#not_runnable[@]}" -gt 0 ]; then
  printf 'test-all: without their run bit (git update-index --chmod=+x FILE):\n' >&2
  printf '  %s\n' "${not_runnable[@]}" >&2
  exit 1
fi

# Every C++ file of the tree as the root's .clang-format lays it out, with the clang-format
# install-deps installed; a failure names the files.
step "clang-format"
[ -f .clang-format ] || {
  echo "test-all: no .clang-format at the root" >&2
  exit 1
}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
format_rc=0
format_out=$(clang-format --style=file --dry-run --Werror "${sources[@]}" 2>&1) || format_rc=$?
if [ "$format_rc" -ne 0 ]; then
  mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$format_out" | sort -u)
  if [ "${#unformatted[@]}" -eq 0 ]; then
    printf 'test-all: clang-format ended with %s:\n%s\n' "$format_rc" "$format_out" >&2
  else
    printf 'test-all: not as .clang-format lays them out (clang-format -i FILE mends one):\n' >&2
    printf '  %s\n' "${unformatted[@]}" >&2
  fi
  exit 1
fi
echo "${#sources[@]} C++ files, as .clang-format lays them out"

# The Windows builds and their tests under Wine, which spend most of their time waiting for
# the service's minute, run beside the unit tests and the fuzzing, which compute; their
# output follows those stages'. A failure of either side is awaited before the run ends, so
# that nothing of it is left running.
# Three lanes at once, each stage in the order it always ran within its lane: the unit tests
# and fuzzing; the Windows builds, then the end-to-end tests; and, beside those, once the
# builds are there and the template prefix is ready, Pester, the packages and the reproducible
# release. Each lane writes into its own log, shown in that order when all have ended.
wine_log=build/test-all-wine.log
e2e_log=build/test-all-e2e.log
release_log=build/test-all-release.log
powershell_rc_file=build/test-all-powershell.rc
template=$PWD/build/wine-template
mkdir -p build
rm -f "$powershell_rc_file"

# Waits until e2e.prefix has made the template (its stamp is written last), for the Wine
# parts of Pester and the packages to copy it; after 300 s they make prefixes of their own,
# and the end-to-end stage will have failed anyway.
await_template() {
  local limit=$((SECONDS + 300))
  until [ -f "$template.stamp" ] || [ "$SECONDS" -ge "$limit" ]; do sleep 1; done
  [ -f "$template.stamp" ] || echo "test-all: no template prefix after 300 s; the Wine parts below make their own"
}

# Skipped, with its reason, where install-deps found no NuGet registry (or no .NET SDK);
# the run then ends saying so, never with "all tests passed".
release_lane() {
  local powershell_rc=0
  await_template
  step "PowerShell: the Intune scripts and the Configuration Manager line under Pester"
  stage_pester || powershell_rc=$?
  echo "$powershell_rc" >"$powershell_rc_file"
  case "$powershell_rc" in 0 | 77) ;; *) return 1 ;; esac
  step "release packages"
  run scripts/package.sh || return 1
  # Its Wine part in a copy of the template prefix, too.
  if [ -f "$template.stamp" ]; then
    PREFIX_TEMPLATE=$template run packaging/test-packages.sh || return 1
  else
    run packaging/test-packages.sh || return 1
  fi
  step "reproducible release: a fresh clone built and compared byte for byte with this tree"
  run scripts/verify-reproducible.sh || return 1
}

wine_lane() {
  local e2e rc=0
  stage_windows_builds || return 1
  stage_e2e "$jobs" >"$e2e_log" 2>&1 &
  e2e=$!
  release_lane >"$release_log" 2>&1 || rc=1
  wait "$e2e" || rc=1
  return "$rc"
}

rm -f "$e2e_log" "$release_log"
wine_lane >"$wine_log" 2>&1 &
wine_stages=$!
others=0
stage_unit "$jobs" || others=1
if [ "$others" -eq 0 ]; then
  step "fuzzing, short runs"
  run scripts/fuzz.sh --short || others=1
fi
wine_rc=0
wait "$wine_stages" || wine_rc=$?
step "Windows builds, and end-to-end tests under Wine: mingw-x64 and mingw-x86 at once (x86's output follows x64's)"
cat "$wine_log"
[ ! -f "$e2e_log" ] || cat "$e2e_log"
[ ! -f "$release_log" ] || cat "$release_log"
[ "$others" -eq 0 ] || exit 1
[ "$wine_rc" -eq 0 ] || {
  printf '\ntest-all: a stage of the Windows lane failed (logs: %s, %s, %s)\n' "$wine_log" "$e2e_log" "$release_log" >&2
  exit 1
}
powershell_rc=$(cat "$powershell_rc_file")

if [ "$powershell_rc" -eq 77 ]; then
  step "all other tests passed; the PowerShell tests were SKIPPED (the reason is above)"
  exit 0
fi
step "all tests passed"
