#!/usr/bin/env bash
# Checks that a release is a pure function of the commit: builds the committed HEAD with
# scripts/package.sh in a fresh clone, in a folder of another name and depth, under another
# umask, time zone and locale, and compares every file of its dist/ (the Intune packages, the
# winget manifests and the SPDX document too) and both exes byte for byte with what the working tree built (scripts/test-all.sh has just tested those). Two
# independent builds, one of them the tree's own, which is rebuilt first when it is out of
# date. Prints each file that differs with its first differing offset, and any exe that names
# its build's folder; exits non-zero then.
#
# A tree with uncommitted changes to tracked files has not built the commit: then, as with
# --two-clones, two fresh clones are built and compared instead (one more build).
#
#   scripts/verify-reproducible.sh [--keep] [--two-clones]
#     --keep        leave the clones also when all is equal
#     --two-clones  compare two fresh clones, leaving the working tree's build alone
#
# Settings: QUIV_REPRO_DIR (default build/reproducible), where the clones go; it is emptied.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(realpath -m "${QUIV_REPRO_DIR:-build/reproducible}")
keep=0
two_clones=0

die() {
  echo "verify-reproducible.sh: $*" >&2
  exit 2
}
note() { echo "verify-reproducible.sh: $*"; }

for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    --two-clones) two_clones=1 ;;
    *) die "unknown argument '$arg' (usage: scripts/verify-reproducible.sh [--keep] [--two-clones])" ;;
  esac
done

# The two builds compared: the working tree and a clone, or two clones; folders that share
# nothing but the commit: other names, other lengths, other depths.
BUILDS=("$root" "$work/second-build/one/level/deeper")
readonly FIRST_CLONE="$work/a"
# Compared besides dist/: the exes as the build leaves them, before any signing, and the static
# archives they are linked from.
readonly EXES=(build/mingw-x64/Quiventhalmor.exe build/mingw-x86/Quiventhalmor.exe)

clone_head() { # commit dir
  mkdir -p "$(dirname "$2")"
  if ! git clone --quiet --no-checkout "$root" "$2" ||
    ! git -C "$2" -c advice.detachedHead=false checkout --quiet --detach "$1"; then
    die "could not clone $1 into ${2#"$root"/} (a commit on no branch? commit it on one)"
  fi
}

build_in() { # dir log umask zone locale
  local dir=$1 log=$2
  note "building in ${dir#"$root"/} at $(date -u '+%H:%M:%S UTC') (umask $3, TZ=$4, LC_ALL=$5)"
  # Signing would make the two builds differ by their signatures, and release addresses from
  # the caller's environment the manifests: never here.
  if ! (cd "$dir" && umask "$3" && env -u QUIV_SIGN_CERT -u QUIV_SIGN_KEY -u QUIV_DIST_DIR \
    -u QUIV_SKIP_BUILD -u QUIV_VERSION -u SOURCE_DATE_EPOCH -u QUIV_RELEASE_URL -u QUIV_SOURCE_URL \
    TZ="$4" LC_ALL="$5" \
    scripts/package.sh) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "scripts/package.sh failed in ${dir#"$root"/} (log: ${log#"$root"/})"
  fi
}

# The files to compare, relative to a build's folder: dist/, the exes and the archives they
# are linked from. The working tree's build folders hold the tests' archives too, which no
# clone builds: archives are taken from the second build alone, which only packaged.
artifacts() { # dir [with-archives]
  (cd "$1" && find dist -type f && printf '%s\n' "${EXES[@]}" &&
    if [ -n "${2:-}" ]; then find build/mingw-x64 build/mingw-x86 -name '*.a' -type f; fi) |
    LC_ALL=C sort -u
}

# "first difference at offset 0x238 (568), 37 bytes differ" or what cmp tells of the sizes.
describe_difference() { # a b
  local out offset count
  out=$(cmp "$1" "$2" 2>&1 || true)
  if [[ $out =~ differ:\ (byte|char)\ ([0-9]+) ]]; then
    offset=$((BASH_REMATCH[2] - 1))
    count=$(cmp -l "$1" "$2" 2>/dev/null | wc -l)
    printf 'first difference at offset 0x%x (%d), %d bytes differ' "$offset" "$offset" "$count"
  else
    printf '%s' "${out#cmp: }"
  fi
  printf '; sizes %d and %d\n' "$(stat -c %s "$1")" "$(stat -c %s "$2")"
}

compare() {
  local a=${BUILDS[0]} b=${BUILDS[1]} file differing=0 compared=0 leaks=0
  while read -r file; do
    compared=$((compared + 1))
    if [ ! -f "$a/$file" ] || [ ! -f "$b/$file" ]; then
      echo "DIFFERS $file: only in $([ -f "$a/$file" ] && echo first || echo second) build"
      differing=$((differing + 1))
    elif cmp -s "$a/$file" "$b/$file"; then
      echo "same    $file  $(sha256sum "$a/$file" | cut -c1-16)"
    else
      echo "DIFFERS $file: $(describe_difference "$a/$file" "$b/$file")"
      differing=$((differing + 1))
    fi
  done < <({ artifacts "$a" && artifacts "$b" with-archives; } | LC_ALL=C sort -u)
  local dir exe
  for dir in "${BUILDS[@]}"; do
    for exe in "${EXES[@]}"; do
      if grep -q -a -F "$dir" "$dir/$exe"; then
        echo "LEAK    $exe names its build folder $dir"
        leaks=$((leaks + 1))
      fi
    done
  done
  echo
  if [ "$differing" -eq 0 ] && [ "$leaks" -eq 0 ]; then
    echo "PASS $compared files byte for byte identical in both builds; no exe names its folder"
    return 0
  fi
  echo "FAIL $differing of $compared files differ, $leaks exes name their folder" \
    "(clones kept in ${work#"$root"/})"
  return 1
}

main() {
  command -v git >/dev/null || die "git is missing"
  local commit
  commit=$(git rev-parse HEAD) || die "not a git checkout"
  if [ "$two_clones" = 0 ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    note "the working tree has uncommitted changes: two fresh clones of commit $commit are built instead"
    two_clones=1
  fi
  [ "$two_clones" = 0 ] || BUILDS[0]=$FIRST_CLONE
  rm -rf "$work"
  local dir
  for dir in "${BUILDS[@]}"; do [ "$dir" == "$root" ] || clone_head "$commit" "$dir"; done
  note "commit $commit, builds in ${BUILDS[0]#"$root"/} and ${BUILDS[1]#"$root"/}"

  mkdir -p "$work"
  # The working tree's exes are up to date after the tests; packaging them again is quick.
  build_in "${BUILDS[0]}" "$work/first.log" 0022 UTC C
  # At least one tick of the coarsest clock in the packages (DOS times: 2 s) later.
  sleep 2
  build_in "${BUILDS[1]}" "$work/second.log" 0002 Pacific/Chatham C.UTF-8
  echo
  if compare; then
    [ "$keep" = 1 ] || rm -rf "$work"
  else
    exit 1
  fi
}

main "$@"
