# shellcheck shell=bash disable=SC2034 # the names are for the tests that source this
# What the two package tests share on top of scripts/lib/wine.sh (the names, the assertions,
# finish) and scripts/lib/release-ids.sh (the codes); sourced, never run on its own: where
# the packages are, their version, and how to read into them. The tests that source it keep
# the error policy of scripts/lib/wine.sh.
#
# Settings: QUIV_DIST_DIR (default dist).
# Vocabulary:
#   root, work, dist             the repository, the tests' folder, the packages' folder
#   UNINSTALL_KEY                where Add/Remove Programs finds a product
#   PYTHON                       the python3 that reads manifests and validates against schemas
#   section TEXT                 a heading in the output
#   ensure_packages              sets version, msi_x64, msi_x86 and zipfile
#   msi_of ARCH                  the package of x64 or x86
#   msi_value MSI TABLE KEY COLUMN, product_code MSI, extract_msi MSI DIR
#   ensure_bumped_packages       sets bumped_dist: the packages of BUMPED_VERSION from a copy of the tree

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
# shellcheck source=scripts/lib/release-ids.sh
source scripts/lib/release-ids.sh

readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Debian's, with python3-jsonschema and python3-yaml, as scripts/package.sh uses it.
readonly PYTHON=/usr/bin/python3

work="$root/build/packaging/test"
dist=$(realpath -m "${QUIV_DIST_DIR:-dist}")
mkdir -p "$work"

section() { printf '\n== %s\n' "$*"; }

# Sets version, msi_x64, msi_x86 and zipfile; makes the packages when there are none.
ensure_packages() {
  if ! compgen -G "$dist/Quiventhalmor-*-x64.msi" >/dev/null; then
    echo "no packages in $dist: running scripts/package.sh"
    QUIV_DIST_DIR="$dist" bash scripts/package.sh || exit 1
  fi
  msi_x64=$(compgen -G "$dist/Quiventhalmor-*-x64.msi" | head -n1)
  version=${msi_x64##*/Quiventhalmor-}
  version=${version%-x64.msi}
  msi_x86="$dist/Quiventhalmor-$version-x86.msi"
  zipfile="$dist/Quiventhalmor-$version.zip"
}

msi_of() { # arch
  if [ "$1" = x86 ]; then echo "$msi_x86"; else echo "$msi_x64"; fi
}

# One value of an MSI table, by the key in its first column.
msi_value() { # msi table key column
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v k="$3" -v c="$4" 'NR > 3 && $1 == k { print $c }'
}

product_code() { msi_value "$1" Property ProductCode 2; }

# The exe inside an MSI, as DIR/Quiventhalmor.exe (msiextract names folders its own way).
extract_msi() { # msi dir
  rm -rf "$2" && mkdir -p "$2/files" && msiextract -C "$2/files" "$1" >/dev/null &&
    find "$2/files" -name Quiventhalmor.exe -exec mv {} "$2/Quiventhalmor.exe" \; &&
    [ -f "$2/Quiventhalmor.exe" ]
}

# A copy of the tree as it is (uncommitted changes too) with the version bumped in
# CMakeLists.txt, built and packaged there as a release of the next version would be: the
# packages that prove the version reaches everything, and the newer version the upgrade test
# installs. Made again only when the tree has changed. Sets bumped_dist.
readonly BUMPED_VERSION=1.0.1.0
readonly BUMPED_DIR="$root/build/packaging/bumped"
ensure_bumped_packages() {
  local dir=$BUMPED_DIR stamp
  local tree="$dir/tree"
  bumped_dist="$tree/dist"
  stamp="$(git rev-parse HEAD) $(git status --porcelain | sha256sum | cut -d' ' -f1)"
  if [ -f "$bumped_dist/Quiventhalmor-$BUMPED_VERSION-x64.msi" ] && [ "$(cat "$dir/stamp" 2>/dev/null)" = "$stamp" ]; then
    return 0
  fi
  rm -rf "$tree" "$dir/stamp" && mkdir -p "$tree"
  local file
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ ! -e "$file" ] || printf '%s\0' "$file"
  done | tar -c --null -T - | tar -x -C "$tree"
  sed -i "s/^project(Quiventhalmor VERSION [0-9.]*/project(Quiventhalmor VERSION $BUMPED_VERSION/" "$tree/CMakeLists.txt"
  # Not a git checkout (git stops at the folder above it): the stamp is given, as outside a
  # checkout it must be, the commit's own.
  if (cd "$tree" && GIT_CEILING_DIRECTORIES="$dir" SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct)" \
    bash scripts/package.sh) >"$dir/package.log" 2>&1; then
    echo "$stamp" >"$dir/stamp"
  else
    echo "packaging $BUMPED_VERSION failed: see ${dir#"$root"/}/package.log" >&2
    return 1
  fi
}
