#!/usr/bin/env bash
# Builds the release packages of Quiventhalmor into dist/:
#   Quiventhalmor-<version>-x64.msi, Quiventhalmor-<version>-x86.msi,
#   Quiventhalmor-<version>.zip (both exes, LICENSE.txt, THIRD-PARTY-NOTICES.txt, INSTALL.txt),
#   Quiventhalmor-<version>-x64.intunewin, Quiventhalmor-<version>-x86.intunewin (each MSI as
#   an Intune Win32 app), Quiventhalmor-<version>.spdx.json (SPDX 2.3: the packages, the source,
#   the libraries linked into the exes), SHA256SUMS, BUILDINFO, and winget/<version>/ (the
#   winget manifests).
# Unsigned, every one of them is a pure function of the commit: the same bytes from any
# checkout, at any time (scripts/verify-reproducible.sh checks that). Every time stamp in
# them is SOURCE_DATE_EPOCH, which is taken from the last commit's date when it is not set.
# Both exes are built through the CMake presets first (only the exe target, a no-op when it is
# up to date, so that tests in the same build trees do not hold up a release).
#
#   scripts/package.sh [--release] [--release-url URL] [--source-url URL]
#     --release          a build to publish: refused unless it is signed, time-stamped and
#                        given both URLs (an unsigned or untimed build is for testing)
#     --release-url URL  the https:// folder the MSIs will be downloaded from, for the winget
#                        manifests' installer URLs and the SPDX download locations
#                        (default: QUIV_RELEASE_URL)
#     --source-url URL   the https:// address of the repository's files at this version
#                        (LICENSE and docs/ beneath it), for the manifests' licence and
#                        guide, and the MSIs' Add/Remove Programs links (default:
#                        QUIV_SOURCE_URL)
#   Without them the manifests name placeholders under .invalid, which never resolve, and the
#   last line of the output says so: fine for winget install --manifest, not for submitting.
#
# Optional Authenticode signing, from the environment (the files stay outside the repository;
# neither their paths' contents nor the passphrase or PIN are ever printed):
#   QUIV_SIGN_CERT        certificate chain, PEM or DER
#   QUIV_SIGN_KEY         private key, PEM or DER; with QUIV_SIGN_PKCS11_MODULE the key's
#                         PKCS#11 URI instead (pkcs11:token=...;object=...), the key staying
#                         in its token
#   QUIV_SIGN_PKCS11_MODULE  the token's PKCS#11 module (a .so), for a key in hardware, as
#                         publicly trusted code-signing keys must be
#   QUIV_SIGN_PKCS11_ENGINE  OpenSSL's engine for PKCS#11 (default: Debian's, from
#                         libengine-pkcs11-openssl)
#   QUIV_SIGN_PASS_FILE   file holding the key's passphrase or the token's PIN (optional:
#                         unencrypted key)
#   QUIV_SIGN_TIMESTAMP   RFC 3161 time-stamp server URL (required by --release; a test
#                         build offline leaves it out)
# Other settings:
#   QUIV_DIST_DIR         where the packages go (default: dist)
#   QUIV_SKIP_BUILD=1     package the exes already in build/mingw-*/ without running CMake
# The version is the project() line's of CMakeLists.txt, which the exes' version resources
# state too: an exe that states another is refused. To try an upgrade, build a copy of the
# tree with another version there.
#   SOURCE_DATE_EPOCH     the time stamp of everything built (default: the last commit's date)
# The Intune scripts go to dist/intune/ as they ship, spliced by scripts/splice-intune.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/lib/release-ids.sh
. scripts/lib/release-ids.sh

readonly ARCHES=(x64 x86)
# The Debian packages whose versions shaped the bytes, for BUILDINFO: compiler, binutils and
# the MinGW-w64 runtime and headers for the exes; msitools, libmsi and gcab for the MSIs; zip.
readonly TOOLCHAIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  mingw-w64-common wixl wixl-data msitools libmsi0 libgcab-1.0-0 zip python3-yaml python3-cryptography
)
# Debian's own, whose python3-yaml is the one named above, rather than whichever python3
# comes first on PATH.
readonly PYTHON=/usr/bin/python3
readonly PLACEHOLDER_RELEASE_URL=https://release-url-not-set.invalid/quiventhalmor
readonly PLACEHOLDER_SOURCE_URL=https://source-url-not-set.invalid/quiventhalmor
# Debian's engine through which osslsigncode reaches a PKCS#11 module (libengine-pkcs11-openssl).
readonly DEFAULT_PKCS11_ENGINE=/usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so
# zip writes local time into its entries and msitools reads and writes the summary times in
# local time: one zone for all of them, whatever the machine's.
export TZ=UTC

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
  "$PYTHON" -c 'import yaml' 2>/dev/null ||
    die "$PYTHON without its yaml module (python3-yaml; run scripts/install-deps.sh)"
  "$PYTHON" -c 'import cryptography' 2>/dev/null ||
    die "$PYTHON without its cryptography module (python3-cryptography; run scripts/install-deps.sh)"
}

usage() {
  die "${1:+$1; }usage: scripts/package.sh [--release] [--release-url URL] [--source-url URL]"
}

# An https:// address without a closing slash, or nothing.
check_url() { # option url
  [ -z "$2" ] || [[ $2 =~ ^https://[^[:space:]/]+(/[^[:space:]]*)?$ ]] ||
    die "$1: an https:// address wanted, such as https://example.org/quiventhalmor/1.0.0.0 (got '$2')"
}

# Sets release, release_url and source_url, from the options or else the environment.
parse_args() {
  release=0 release_url=${QUIV_RELEASE_URL:-} source_url=${QUIV_SOURCE_URL:-}
  local release_from=QUIV_RELEASE_URL source_from=QUIV_SOURCE_URL
  while [ $# -gt 0 ]; do
    case "$1" in
      --release)
        release=1
        shift
        ;;
      --release-url | --source-url)
        [ $# -ge 2 ] || usage "$1 needs a URL"
        if [ "$1" = --release-url ]; then release_url=$2 release_from=$1; else source_url=$2 source_from=$1; fi
        shift 2
        ;;
      *) usage "unknown argument '$1'" ;;
    esac
  done
  release_url=${release_url%/} source_url=${source_url%/}
  check_url "$release_from" "$release_url"
  check_url "$source_from" "$source_url"
}

# The version lives in one place, the project() line of CMakeLists.txt, from which CMake also
# writes the exes' version resources.
project_version() {
  local version
  version=$(sed -n 's/^project(Quiventhalmor VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    die "CMakeLists.txt: no four-part version in project(Quiventhalmor VERSION ...)"
  # Windows Installer's limits for ProductVersion; it compares only the first three fields.
  local major minor build
  IFS=. read -r major minor build _ <<<"$version"
  ((10#$major <= 255 && 10#$minor <= 255 && 10#$build <= 65535)) ||
    die "version $version: Windows Installer allows at most 255.255.65535.x"
  echo "$version"
}

# Seconds since 1970, from the environment or the last commit; exported, so that CMake stamps
# the exes with the same value.
source_date_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
      die "not a git checkout: set SOURCE_DATE_EPOCH (seconds since 1970) for the time stamps"
  fi
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
    die "SOURCE_DATE_EPOCH: seconds since 1970 wanted, such as 1797613376"
  # BUILDINFO names the commit and the stamp together: a rebuild from the commit takes its time.
  local committed
  if committed=$(git log -1 --format=%ct 2>/dev/null) && [ "$SOURCE_DATE_EPOCH" != "$committed" ]; then
    die "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH is not the time of the commit built ($committed); leave it unset in a git checkout"
  fi
  # DOS times in ZIP and cabinet entries begin in 1980.
  ((SOURCE_DATE_EPOCH >= 315532800)) || die "SOURCE_DATE_EPOCH: 1980 or later wanted"
  export SOURCE_DATE_EPOCH
}

# Every file the packages take: the same mode and time whatever the umask and the clock.
normalize_files() { # file...
  chmod 0644 "$@"
  touch -d "@$SOURCE_DATE_EPOCH" "$@"
}

build_exes() {
  local arch log="$root/build/packaging/build.log"
  mkdir -p "$root/build/packaging"
  for arch in "${ARCHES[@]}"; do
    if [ "${QUIV_SKIP_BUILD:-0}" != 1 ]; then
      # Configured every time: a build folder made at an older commit gets this commit's stamp.
      if ! cmake --preset "mingw-$arch" >"$log" 2>&1 ||
        ! cmake --build --preset "mingw-$arch" --target Quiventhalmor >>"$log" 2>&1; then
        cat "$log" >&2
        die "building the $arch exe failed (cmake --preset mingw-$arch)"
      fi
    fi
    [ -f "build/mingw-$arch/Quiventhalmor.exe" ] || die "build/mingw-$arch/Quiventhalmor.exe is missing"
  done
}

# An exe built before the version changed would go into the packages with the old one.
check_exe_versions() { # version
  local arch stated
  for arch in "${ARCHES[@]}"; do
    stated=$("$PYTHON" -B packaging/inspect-release.py exe-version "build/mingw-$arch/Quiventhalmor.exe") ||
      die "build/mingw-$arch/Quiventhalmor.exe: no version resource"
    [ "$stated" = "$1" ] ||
      die "build/mingw-$arch/Quiventhalmor.exe states version $stated, CMakeLists.txt $1: build it again (without QUIV_SKIP_BUILD=1)"
  done
}

signing_wanted() {
  [ -n "${QUIV_SIGN_CERT:-}${QUIV_SIGN_KEY:-}${QUIV_SIGN_PKCS11_MODULE:-}" ]
}

pkcs11_wanted() {
  [ -n "${QUIV_SIGN_PKCS11_MODULE:-}" ]
}

check_signing_settings() {
  signing_wanted || return 0
  require_tools osslsigncode
  [ -n "${QUIV_SIGN_CERT:-}" ] || die "QUIV_SIGN_KEY or QUIV_SIGN_PKCS11_MODULE is set but QUIV_SIGN_CERT is not"
  [ -n "${QUIV_SIGN_KEY:-}" ] || die "QUIV_SIGN_CERT is set but QUIV_SIGN_KEY is not"
  [ -r "$QUIV_SIGN_CERT" ] || die "QUIV_SIGN_CERT: file not readable"
  if pkcs11_wanted; then
    [ -r "$QUIV_SIGN_PKCS11_MODULE" ] || die "QUIV_SIGN_PKCS11_MODULE: file not readable"
    [ -r "${QUIV_SIGN_PKCS11_ENGINE:-$DEFAULT_PKCS11_ENGINE}" ] ||
      die "QUIV_SIGN_PKCS11_ENGINE: no OpenSSL engine for PKCS#11 at ${QUIV_SIGN_PKCS11_ENGINE:-$DEFAULT_PKCS11_ENGINE} (libengine-pkcs11-openssl; run scripts/install-deps.sh)"
    [[ $QUIV_SIGN_KEY == pkcs11:* ]] ||
      die "QUIV_SIGN_KEY: with QUIV_SIGN_PKCS11_MODULE the key's PKCS#11 URI wanted (pkcs11:token=...;object=...)"
  else
    [ -r "$QUIV_SIGN_KEY" ] || die "QUIV_SIGN_KEY: file not readable"
  fi
  if [ -n "${QUIV_SIGN_PASS_FILE:-}" ]; then
    [ -r "$QUIV_SIGN_PASS_FILE" ] || die "QUIV_SIGN_PASS_FILE: file not readable"
  fi
  [ -z "${QUIV_SIGN_TIMESTAMP:-}" ] || [[ $QUIV_SIGN_TIMESTAMP =~ ^https?://[^[:space:]]+$ ]] ||
    die "QUIV_SIGN_TIMESTAMP: an http:// or https:// address of an RFC 3161 time-stamp server wanted"
}

# A release is signed and time-stamped: without the time stamp its signatures stop verifying
# once the certificate has expired, and the manifests and links name where it is published.
check_release_settings() {
  [ "$release" = 1 ] || return 0
  signing_wanted || die "--release: a release is signed (set QUIV_SIGN_CERT and QUIV_SIGN_KEY, with QUIV_SIGN_PKCS11_MODULE for a key in a token)"
  [ -n "${QUIV_SIGN_TIMESTAMP:-}" ] || die "--release: a release is time-stamped (set QUIV_SIGN_TIMESTAMP to an RFC 3161 time-stamp server)"
  [ -n "$release_url" ] || die "--release: give --release-url URL (or QUIV_RELEASE_URL)"
  [ -n "$source_url" ] || die "--release: give --source-url URL (or QUIV_SOURCE_URL)"
}

# Signs in place. osslsigncode reads the passphrase or PIN from its file itself, so it never
# appears on a command line or in the output; its own messages are kept back unless it fails.
# With a PKCS#11 module the key never leaves its token: osslsigncode asks the module, through
# OpenSSL's PKCS#11 engine, to sign.
sign() {
  local file=$1 signed="$1.signed" log
  local args=(sign -certs "$QUIV_SIGN_CERT" -key "$QUIV_SIGN_KEY" -h sha256 -n Quiventhalmor)
  if pkcs11_wanted; then
    args+=(-pkcs11engine "${QUIV_SIGN_PKCS11_ENGINE:-$DEFAULT_PKCS11_ENGINE}" -pkcs11module "$QUIV_SIGN_PKCS11_MODULE")
  fi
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

# The exes, the licence and the third parties' notices with Windows line ends (Notepad on
# older Windows shows a file with bare line feeds as one line) under names Windows opens, for
# the ZIP and the MSIs alike. The notices are the Debian copyright files of the packages
# BUILDINFO names that the exes link from; BUILDINFO is written into the stage first.
stage_files() {
  local arch
  sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
  "$PYTHON" -B packaging/third-party-notices.py "$stage/BUILDINFO" "$stage/THIRD-PARTY-NOTICES.txt" ||
    die "writing THIRD-PARTY-NOTICES.txt failed"
  normalize_files "$stage/LICENSE.txt" "$stage/THIRD-PARTY-NOTICES.txt"
  for arch in "${ARCHES[@]}"; do
    mkdir -p "$stage/$arch"
    cp "build/mingw-$arch/Quiventhalmor.exe" "$stage/$arch/Quiventhalmor.exe"
    if signing_wanted; then sign "$stage/$arch/Quiventhalmor.exe"; fi
    # wixl gives each cabinet entry its file's modification time.
    normalize_files "$stage/$arch/Quiventhalmor.exe"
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

# The service hardening the exe's own /install sets, which wixl has no element for: the
# required privileges as an MsiServiceConfig row (SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, 6,
# SeChangeNotifyPrivilege alone) that MsiConfigureServices applies, and the failure actions
# (restart after 60 s, three times, the count reset after a day) by a deferred custom action
# that runs sc.exe as LocalSystem (type 34 | in-script 0x400 | no impersonation 0x800 |
# exit code ignored 0x40, as /install goes on when Windows refuses them). Microsoft,
# "MsiConfigureServices Action": the MsiServiceConfigFailureActions table "is not working
# as expected" and a custom action is advised instead. Both only where the component is
# installed, so at an install and an upgrade, not at a repair or a removal. Checked after.
readonly FAILURE_ACTIONS_CA=QuivSetFailureActions
readonly FAILURE_ACTIONS_CMD='"[SystemFolder]sc.exe" failure QuiventhalmorService reset= 86400 actions= restart/60000/restart/60000/restart/60000'
harden_service() {
  local msi=$1
  printf '%s\r\n' $'MsiServiceConfig\tName\tEvent\tConfigType\tArgument\tComponent_' \
    $'s72\ts255\ti2\ti4\tS0\ts72' $'MsiServiceConfig\tMsiServiceConfig' \
    $'QuivRequiredPrivileges\tQuiventhalmorService\t1\t6\tSeChangeNotifyPrivilege\tServiceExe' \
    >"$stage/MsiServiceConfig.idt"
  { msiinfo export "$msi" CustomAction | tr -d '\r'
    printf '%s\t3170\tINSTALLDIR\t%s\t\n' "$FAILURE_ACTIONS_CA" "$FAILURE_ACTIONS_CMD"
  } | sed 's/$/\r/' >"$stage/CustomAction.idt"
  { msiinfo export "$msi" InstallExecuteSequence | tr -d '\r'
    printf '%s\t%s\t%s\n' MsiConfigureServices 'VersionNT >= 600' 5850 \
      "$FAILURE_ACTIONS_CA" 'VersionNT AND NOT Installed' 5860
  } | sed 's/$/\r/' >"$stage/InstallExecuteSequence.idt"
  (cd "$stage" && msibuild "$msi" -i MsiServiceConfig.idt CustomAction.idt InstallExecuteSequence.idt)
  msiinfo export "$msi" MsiServiceConfig | tr -d '\r' |
    grep -qx $'QuivRequiredPrivileges\tQuiventhalmorService\t1\t6\tSeChangeNotifyPrivilege\tServiceExe' ||
    die "$(basename "$msi"): could not add the required privileges"
  msiinfo export "$msi" CustomAction | tr -d '\r' | grep -qxF "$FAILURE_ACTIONS_CA	3170	INSTALLDIR	$FAILURE_ACTIONS_CMD	" ||
    die "$(basename "$msi"): could not add the failure actions"
  msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | grep -q "^$FAILURE_ACTIONS_CA	" ||
    die "$(basename "$msi"): could not sequence the failure actions"
}

# wixl gives every package a random package code and the present time as its creation and
# save times, with no switch for either. The summary information is exported, those three
# values replaced, and imported again with msitools' own programs; then checked.
make_summary_reproducible() { # msi package_code
  local msi=$1 code="{$2}" idt="$stage/_SummaryInformation.idt" when
  when=$(date -d "@$SOURCE_DATE_EPOCH" '+%Y/%m/%d %H:%M:%S')
  msiinfo export "$msi" _SummaryInformation |
    awk -F'\t' -v OFS='\t' -v code="$code" -v when="$when" '{ sub(/\r$/, "") }
      NR > 3 && $1 == 9 { $2 = code }
      NR > 3 && ($1 == 12 || $1 == 13) { $2 = when }
      { printf "%s\r\n", $0 }' >"$idt"
  (cd "$stage" && msibuild "$msi" -i _SummaryInformation.idt)
  local got
  got=$(msiinfo export "$msi" _SummaryInformation | tr -d '\r' |
    awk -F'\t' 'NR > 3 && ($1 == 9 || $1 == 12 || $1 == 13) { print $1 "=" $2 }' | tr '\n' ' ')
  [ "$got" = "9=$code 12=$when 13=$when " ] ||
    die "$(basename "$msi"): could not set the package code and times (got: $got)"
}

# wixl leaves the File table's Version empty, so Windows Installer treats the exe as an
# unversioned file; with the version its resource states (and its language, German), a
# repair and an upgrade weigh it by version as they do every versioned file. Checked after.
readonly EXE_LANGUAGE=1031
set_exe_version() { # msi version
  local msi=$1 idt="$stage/File.idt"
  msiinfo export "$msi" File |
    awk -F'\t' -v OFS='\t' -v version="$2" -v language="$EXE_LANGUAGE" '{ sub(/\r$/, "") }
      NR > 3 && $1 == "QuiventhalmorExe" { $5 = version; $6 = language }
      { printf "%s\r\n", $0 }' >"$idt"
  (cd "$stage" && msibuild "$msi" -i File.idt)
  [ "$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "QuiventhalmorExe" { print $5 "|" $6 }')" = "$2|$EXE_LANGUAGE" ] ||
    die "$(basename "$msi"): could not set the exe's File.Version"
}

# Microsoft, "ServiceInstall Table", ErrorControl: "Adding the constant
# msidbServiceInstallErrorControlVital (value = 0x08000) to the flags in the following table
# specifies that the overall install should fail if the service cannot be installed into the
# system." Without it, a service Windows refuses leaves the files installed and no service,
# and the installation ends as a success; with it, the installation fails and is rolled
# back. wixl 0.101 reads Vital="yes" and writes no flag: it is added here and checked.
readonly SERVICE_ERROR_CONTROL=$((0x8000 | 1))
make_service_vital() { # msi
  local msi=$1 idt="$stage/ServiceInstall.idt"
  msiinfo export "$msi" ServiceInstall |
    awk -F'\t' -v OFS='\t' -v control="$SERVICE_ERROR_CONTROL" '{ sub(/\r$/, "") }
      NR > 3 && $1 == "QuiventhalmorService" && $6 == 1 { $6 = control }
      { printf "%s\r\n", $0 }' >"$idt"
  (cd "$stage" && msibuild "$msi" -i ServiceInstall.idt)
  [ "$(msiinfo export "$msi" ServiceInstall | tr -d '\r' | awk -F'\t' '$1 == "QuiventhalmorService" { print $6 }')" = "$SERVICE_ERROR_CONTROL" ] ||
    die "$(basename "$msi"): could not make the service vital"
}

# Add/Remove Programs' links, from the source URL: the project, the guide, and where a problem
# is reported. Without a source URL there is nothing true to link to, and no row is added.
add_arp_links() { # msi
  [ -n "$source_url" ] || return 0
  local msi=$1 idt="$stage/Property.idt"
  { msiinfo export "$msi" Property | tr -d '\r'
    printf '%s\t%s\n' ARPURLINFOABOUT "$source_url/README.md" ARPHELPLINK "$source_url/docs/administrators.md" \
      ARPCONTACT "$source_url/SECURITY.md"
  } | sed 's/$/\r/' >"$idt"
  (cd "$stage" && msibuild "$msi" -i Property.idt)
  [ "$(msiinfo export "$msi" Property | tr -d '\r' | grep -c '^ARP\(URLINFOABOUT\|HELPLINK\|CONTACT\)'$'\t')" = 3 ] ||
    die "$(basename "$msi"): could not add the Add/Remove Programs links"
}

build_msi() {
  local arch=$1 version=$2 msi=$3 product_code package_code
  local exe="$stage/$arch/Quiventhalmor.exe"
  product_code=$(quiv_product_code "$version" "$arch")
  package_code=$(quiv_package_code "$version" "$arch" "$exe" "$stage/THIRD-PARTY-NOTICES.txt" "$source_url")
  # wixl takes only relative source paths, so everything is named from the repository root.
  wixl -a "$arch" -o "$msi" \
    -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" \
    -D ExeSource="${exe#"$root"/}" \
    -D IconSource=assets/Quiventhalmor.ico \
    -D LicenseSource="${stage#"$root"/}/LICENSE.txt" \
    -D NoticesSource="${stage#"$root"/}/THIRD-PARTY-NOTICES.txt" \
    packaging/Quiventhalmor.wxs
  make_same_version_replace "$msi"
  harden_service "$msi"
  set_exe_version "$msi" "$version"
  make_service_vital "$msi"
  add_arp_links "$msi"
  make_summary_reproducible "$msi" "$package_code"
  if signing_wanted; then sign "$msi"; fi
  note "built ${msi#"$root"/} (product code {$product_code}, package code {$package_code})"
}

build_zip() {
  local zipfile=$1 content="$stage/zip"
  mkdir -p "$content"
  cp -r "$stage/x64" "$stage/x86" "$stage/LICENSE.txt" "$stage/THIRD-PARTY-NOTICES.txt" "$content/"
  # Notepad on older Windows shows a file with bare line feeds as one line.
  sed 's/\r*$/\r/' packaging/INSTALL.txt >"$content/INSTALL.txt"
  # The SPDX document lists it as the ZIP holds it.
  cp "$content/INSTALL.txt" "$stage/INSTALL.txt"
  normalize_files "$content/INSTALL.txt" "$content/LICENSE.txt" "$content/THIRD-PARTY-NOTICES.txt" \
    "$content"/x*/Quiventhalmor.exe
  rm -f "$zipfile"
  # Entries in this order, files only (-D), without owners or extra time fields (-X): each
  # entry holds its name, the fixed time, mode 0644 and the data.
  (cd "$content" && zip -q -X -D "$zipfile" INSTALL.txt LICENSE.txt THIRD-PARTY-NOTICES.txt \
    x64/Quiventhalmor.exe x86/Quiventhalmor.exe)
  note "built ${zipfile#"$root"/}"
}

# The MSI as Intune's Win32 app format wraps it, with keys that follow from the MSI's bytes.
build_intunewin() { # msi intunewin
  "$PYTHON" -B packaging/intunewin.py pack "$1" "$2" "$SOURCE_DATE_EPOCH" ||
    die "wrapping $(basename "$1") for Intune failed"
  note "built ${2#"$root"/}"
}

# Sets commit: what BUILDINFO and the SPDX document name as the source.
source_commit() {
  commit=$(git rev-parse HEAD 2>/dev/null) || commit="unknown (not a git checkout)"
  if git rev-parse HEAD >/dev/null 2>&1 && ! git diff --quiet HEAD -- 2>/dev/null; then
    commit="$commit with uncommitted changes"
    note "the working tree has uncommitted changes: the packages are not the commit's"
  fi
}

# What a rebuild has to match: the commit, the time stamp and the toolchain's package
# versions; and the exes' digests before signing, so that a signed exe can be checked
# against a rebuild once its signature is removed.
write_buildinfo() { # file version
  local package arch
  {
    echo "Quiventhalmor $2"
    echo "commit: $commit"
    echo "SOURCE_DATE_EPOCH: $SOURCE_DATE_EPOCH ($(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
    for arch in "${ARCHES[@]}"; do
      echo "$arch/Quiventhalmor.exe before signing: sha256 $(sha256sum "build/mingw-$arch/Quiventhalmor.exe" | cut -d' ' -f1)"
    done
    echo "Debian packages:"
    for package in "${TOOLCHAIN_PACKAGES[@]}"; do
      echo "  $package $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || echo "(not installed as a package)")"
    done
  } >"$1"
}

main() {
  parse_args "$@"
  require_tools
  check_signing_settings
  check_release_settings
  source_date_epoch
  source_commit
  local version dist=${QUIV_DIST_DIR:-dist} arch
  version=$(project_version)
  stage="$root/build/packaging/stage"
  dist=$(realpath -m "$dist")

  build_exes
  check_exe_versions "$version"
  rm -rf "$stage"
  mkdir -p "$stage"
  write_buildinfo "$stage/BUILDINFO" "$version"
  stage_files
  mkdir -p "$dist"
  rm -f "$dist"/Quiventhalmor-*.msi "$dist"/Quiventhalmor-*.zip "$dist"/Quiventhalmor-*.intunewin \
    "$dist"/Quiventhalmor-*.spdx.json "$dist/SHA256SUMS" "$dist/BUILDINFO"
  rm -rf "$dist/winget" "$dist/intune"
  for arch in "${ARCHES[@]}"; do
    build_msi "$arch" "$version" "$dist/Quiventhalmor-$version-$arch.msi"
  done
  build_zip "$dist/Quiventhalmor-$version.zip"
  for arch in "${ARCHES[@]}"; do
    build_intunewin "$dist/Quiventhalmor-$version-$arch.msi" "$dist/Quiventhalmor-$version-$arch.intunewin"
  done
  scripts/splice-intune.sh "$dist/intune" || die "splicing the Intune scripts failed"
  normalize_files "$dist"/intune/*
  note "wrote ${dist#"$root"/}/intune/"
  "$PYTHON" -B packaging/spdx-document.py "$dist" "$version" "$stage" "$commit" "$SOURCE_DATE_EPOCH" "$release_url" ||
    die "writing the SPDX document failed"
  note "wrote ${dist#"$root"/}/Quiventhalmor-$version.spdx.json"
  (cd "$dist" && sha256sum "Quiventhalmor-$version-x64.msi" "Quiventhalmor-$version-x86.msi" \
    "Quiventhalmor-$version.zip" "Quiventhalmor-$version-x64.intunewin" "Quiventhalmor-$version-x86.intunewin" \
    "Quiventhalmor-$version.spdx.json" >SHA256SUMS)
  note "wrote ${dist#"$root"/}/SHA256SUMS"
  cp "$stage/BUILDINFO" "$dist/BUILDINFO"
  note "wrote ${dist#"$root"/}/BUILDINFO"
  "$PYTHON" -B packaging/winget-manifests.py "$dist" "$version" \
    "${release_url:-$PLACEHOLDER_RELEASE_URL}" "${source_url:-$PLACEHOLDER_SOURCE_URL}" "$SOURCE_DATE_EPOCH" ||
    die "writing the winget manifests failed"
  note "wrote ${dist#"$root"/}/winget/$version/"
  # The last line, where it is seen.
  if [ -z "$release_url" ] || [ -z "$source_url" ]; then
    note "the winget manifests name placeholder URLs (*-url-not-set.invalid): give --release-url URL and --source-url URL (or QUIV_RELEASE_URL, QUIV_SOURCE_URL) for a manifest to submit"
  fi
}

main "$@"
