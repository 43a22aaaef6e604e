#!/usr/bin/env bash
# Builds the release packages of Quiventhalmor into dist/:
#   Quiventhalmor-<version>-x64.msi, Quiventhalmor-<version>-x86.msi,
#   Quiventhalmor-<version>.zip (both exes and INSTALL.txt), SHA256SUMS.
# Both exes are built through the CMake presets first (only the exe target, a no-op when it is
# up to date, so that tests in the same build trees do not hold up a release).
#
# Optional Authenticode signing, from the environment (the files stay outside the repository;
# neither their paths' contents nor the passphrase are ever printed):
#   QUIV_SIGN_CERT        certificate chain, PEM or DER
#   QUIV_SIGN_KEY         private key, PEM or DER
#   QUIV_SIGN_PASS_FILE   file holding the key's passphrase (optional: unencrypted key)
#   QUIV_SIGN_TIMESTAMP   RFC 3161 time-stamp server URL (optional; offline builds leave it out)
# Other settings:
#   QUIV_DIST_DIR         where the packages go (default: dist)
#   QUIV_SKIP_BUILD=1     package the exes already in build/mingw-*/ without running CMake
#   QUIV_VERSION          package version other than the project's (trying an upgrade)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# One upgrade code for all versions and both architectures; it also names the product codes.
readonly UPGRADE_CODE=A35849FF-DFBD-49AD-B39C-7A58870A33C6
readonly ARCHES=(x64 x86)

die() {
  echo "package.sh: $*" >&2
  exit 1
}
note() { echo "package.sh: $*"; }

require_tools() {
  local tool missing=()
  for tool in cmake wixl msiinfo msibuild zip sha256sum "$@"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] || die "missing tools: ${missing[*]} (run scripts/install-deps.sh)"
}

# The version lives in one place, the project() line of CMakeLists.txt.
project_version() {
  local version
  if [ -n "${QUIV_VERSION:-}" ]; then
    version=$QUIV_VERSION
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
      die "QUIV_VERSION: four numbers separated by dots wanted, such as 1.0.0.0"
  else
    version=$(sed -n 's/^project(Quiventhalmor VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
      die "CMakeLists.txt: no four-part version in project(Quiventhalmor VERSION ...)"
  fi
  # Windows Installer's limits for ProductVersion; it compares only the first three fields.
  local major minor build
  IFS=. read -r major minor build _ <<<"$version"
  ((10#$major <= 255 && 10#$minor <= 255 && 10#$build <= 65535)) ||
    die "version $version: Windows Installer allows at most 255.255.65535.x"
  echo "$version"
}

# A name-based (version 5) UUID: the same version and architecture always get the same product
# code, so rebuilding a release gives the same product and a new version a new one, without a
# table of GUIDs to keep by hand.
uuid5() {
  local namespace=${1//-/} hex variant
  hex=$( {
    # shellcheck disable=SC2001 # each pair of hex digits becomes one \xHH escape
    printf '%b' "$(sed 's/../\\x&/g' <<<"$namespace")"
    printf '%s' "$2"
  } | sha1sum | cut -c1-32)
  variant=$(((16#${hex:16:1} & 3) | 8))
  printf '%s-%s-5%s-%x%s-%s\n' "${hex:0:8}" "${hex:8:4}" "${hex:13:3}" "$variant" \
    "${hex:17:3}" "${hex:20:12}" | tr a-f A-F
}

build_exes() {
  local arch log="$root/build/packaging/build.log"
  mkdir -p "$root/build/packaging"
  for arch in "${ARCHES[@]}"; do
    if [ "${QUIV_SKIP_BUILD:-0}" != 1 ]; then
      if ! { [ -f "build/mingw-$arch/CMakeCache.txt" ] || cmake --preset "mingw-$arch"; } >"$log" 2>&1 ||
        ! cmake --build --preset "mingw-$arch" --target Quiventhalmor >>"$log" 2>&1; then
        cat "$log" >&2
        die "building the $arch exe failed (cmake --preset mingw-$arch)"
      fi
    fi
    [ -f "build/mingw-$arch/Quiventhalmor.exe" ] || die "build/mingw-$arch/Quiventhalmor.exe is missing"
  done
}

signing_wanted() {
  [ -n "${QUIV_SIGN_CERT:-}${QUIV_SIGN_KEY:-}" ]
}

check_signing_settings() {
  signing_wanted || return 0
  require_tools osslsigncode
  [ -n "${QUIV_SIGN_CERT:-}" ] || die "QUIV_SIGN_KEY is set but QUIV_SIGN_CERT is not"
  [ -n "${QUIV_SIGN_KEY:-}" ] || die "QUIV_SIGN_CERT is set but QUIV_SIGN_KEY is not"
  [ -r "$QUIV_SIGN_CERT" ] || die "QUIV_SIGN_CERT: file not readable"
  [ -r "$QUIV_SIGN_KEY" ] || die "QUIV_SIGN_KEY: file not readable"
  if [ -n "${QUIV_SIGN_PASS_FILE:-}" ]; then
    [ -r "$QUIV_SIGN_PASS_FILE" ] || die "QUIV_SIGN_PASS_FILE: file not readable"
  fi
}

# Signs in place. osslsigncode reads the passphrase from its file itself, so it never appears
# on a command line or in the output; its own messages are kept back unless it fails.
sign() {
  local file=$1 signed="$1.signed" log
  local args=(sign -certs "$QUIV_SIGN_CERT" -key "$QUIV_SIGN_KEY" -h sha256 -n Quiventhalmor)
  [ -z "${QUIV_SIGN_PASS_FILE:-}" ] || args+=(-readpass "$QUIV_SIGN_PASS_FILE")
  [ -z "${QUIV_SIGN_TIMESTAMP:-}" ] || args+=(-ts "$QUIV_SIGN_TIMESTAMP")
  rm -f "$signed"
  if ! log=$(osslsigncode "${args[@]}" -in "$file" -out "$signed" 2>&1); then
    rm -f "$signed"
    echo "$log" >&2
    die "signing $(basename "$file") failed"
  fi
  mv "$signed" "$file"
  note "signed $(basename "$file")"
}

stage_exes() {
  local arch
  rm -rf "$stage"
  for arch in "${ARCHES[@]}"; do
    mkdir -p "$stage/$arch"
    cp "build/mingw-$arch/Quiventhalmor.exe" "$stage/$arch/Quiventhalmor.exe"
    if signing_wanted; then sign "$stage/$arch/Quiventhalmor.exe"; fi
  done
}

# wixl ignores IncludeMaximum, and without it a package would not replace the other
# architecture's package of the same version. The attribute is set in the built database
# (VersionMinInclusive 256 + VersionMaxInclusive 512) and checked afterwards.
make_same_version_replace() {
  local msi=$1 idt="$stage/Upgrade.idt"
  msiinfo export "$msi" Upgrade |
    awk -F'\t' -v OFS='\t' '{ sub(/\r$/, "") }
      NR > 3 && $7 == "QUIV_OLDER_FOUND" { $5 = 768 }
      { printf "%s\r\n", $0 }' >"$idt"
  (cd "$stage" && msibuild "$msi" -i Upgrade.idt)
  msiinfo export "$msi" Upgrade | tr -d '\r' | grep -q $'\t768\t\tQUIV_OLDER_FOUND$' ||
    die "$(basename "$msi"): could not make the upgrade include the same version"
}

build_msi() {
  local arch=$1 version=$2 msi=$3 product_code
  product_code=$(uuid5 "$UPGRADE_CODE" "Quiventhalmor $version $arch")
  # wixl takes only relative source paths, so everything is named from the repository root.
  wixl -a "$arch" -o "$msi" \
    -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" \
    -D ExeSource="${stage#"$root"/}/$arch/Quiventhalmor.exe" \
    -D IconSource=assets/Quiventhalmor.ico \
    packaging/Quiventhalmor.wxs
  make_same_version_replace "$msi"
  if signing_wanted; then sign "$msi"; fi
  note "built ${msi#"$root"/} (product code {$product_code})"
}

build_zip() {
  local zipfile=$1 content="$stage/zip"
  mkdir -p "$content"
  cp -r "$stage/x64" "$stage/x86" "$content/"
  # Notepad on older Windows shows a file with bare line feeds as one line.
  sed 's/\r*$/\r/' packaging/INSTALL.txt >"$content/INSTALL.txt"
  rm -f "$zipfile"
  (cd "$content" && zip -q -X "$zipfile" INSTALL.txt x64/Quiventhalmor.exe x86/Quiventhalmor.exe)
  note "built ${zipfile#"$root"/}"
}

main() {
  require_tools
  check_signing_settings
  local version dist=${QUIV_DIST_DIR:-dist} arch
  version=$(project_version)
  stage="$root/build/packaging/stage"
  dist=$(realpath -m "$dist")

  build_exes
  stage_exes
  mkdir -p "$dist"
  rm -f "$dist"/Quiventhalmor-*.msi "$dist"/Quiventhalmor-*.zip "$dist/SHA256SUMS"
  for arch in "${ARCHES[@]}"; do
    build_msi "$arch" "$version" "$dist/Quiventhalmor-$version-$arch.msi"
  done
  build_zip "$dist/Quiventhalmor-$version.zip"
  (cd "$dist" && sha256sum "Quiventhalmor-$version-x64.msi" "Quiventhalmor-$version-x86.msi" \
    "Quiventhalmor-$version.zip" >SHA256SUMS)
  note "wrote ${dist#"$root"/}/SHA256SUMS"
}

main "$@"
