#!/usr/bin/env bash
# Tests the release packages in dist/ (scripts/package.sh makes them when they are missing):
# their tables, the ZIP, SHA256SUMS, signing with a throw-away certificate, and under Wine
# installation, the service against the exe's own registration, upgrade, repeat and removal.
# Prints one PASS/FAIL line per check; exits non-zero when any check failed.
#
# Settings: QUIV_DIST_DIR (default dist), QUIV_TEST_SKIP_WINE=1 (tables, ZIP and signing only).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

readonly UPGRADE_CODE="{A35849FF-DFBD-49AD-B39C-7A58870A33C6}"
readonly SERVICE=QuiventhalmorService
readonly SERVICE_KEY='HKLM\System\CurrentControlSet\Services\QuiventhalmorService'
readonly SETTINGS_KEY='HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings'
readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

work="$root/build/packaging/test"
dist=$(realpath -m "${QUIV_DIST_DIR:-dist}")
failures=0
started=$SECONDS

pass() { echo "PASS $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
note() { echo "NOTE $*"; }
section() { printf '\n== %s\n' "$*"; }
# check NAME COMMAND...: PASS when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
# expect_eq NAME WANTED GOT
expect_eq() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: wanted '$2', got '$3'"; fi
}

# --- the packages without Wine -------------------------------------------------------------

ensure_packages() {
  if ! compgen -G "$dist/Quiventhalmor-*-x64.msi" >/dev/null; then
    echo "no packages in $dist: running scripts/package.sh"
    QUIV_DIST_DIR="$dist" scripts/package.sh || exit 1
  fi
  msi_x64=$(compgen -G "$dist/Quiventhalmor-*-x64.msi" | head -n1)
  version=${msi_x64##*/Quiventhalmor-}
  version=${version%-x64.msi}
  msi_x86="$dist/Quiventhalmor-$version-x86.msi"
  zipfile="$dist/Quiventhalmor-$version.zip"
}

has_stream() { msiinfo streams "$1" | grep -qx "$2"; }
# The Machine field of a PE header, in hex: 8664 for x86-64, 14c for i386.
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}
sums_check() { (cd "$1" && sha256sum --quiet -c SHA256SUMS); }
verifies() { osslsigncode verify -CAfile "$1" -in "$2" >"$work/verify.log" 2>&1; }
does_not_verify() { ! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1; }
not_printed() { ! grep -qF "$(cat "$1")" "$2"; }

# One value of an MSI table, by the key in its first column.
msi_value() { # msi table key column
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F'\t' -v k="$3" -v c="$4" 'NR > 3 && $1 == k { print $c }'
}

check_msi_tables() { # arch msi
  local arch=$1 msi=$2 template dir
  [ "$arch" = x64 ] && template="x64;1033" dir=ProgramFiles64Folder
  [ "$arch" = x86 ] && template="Intel;1033" dir=ProgramFilesFolder
  local -a props=(ProductName=Quiventhalmor Manufacturer=Quiventhalmor "ProductVersion=$version"
    "UpgradeCode=$UPGRADE_CODE" ARPPRODUCTICON=Quiventhalmor.ico ALLUSERS=1)
  local prop
  for prop in "${props[@]}"; do
    expect_eq "$arch msi: property ${prop%%=*}" "${prop#*=}" "$(msi_value "$msi" Property "${prop%%=*}" 2)"
  done
  expect_eq "$arch msi: platform" "$template" \
    "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')"
  expect_eq "$arch msi: installs into $dir" "$dir" "$(msi_value "$msi" Directory INSTALLDIR 2)"
  # Name, DisplayName, own process, auto start, normal errors, no group, no dependencies,
  # LocalSystem, no password, no arguments: the exe's own registration.
  expect_eq "$arch msi: ServiceInstall row" \
    "$SERVICE|$SERVICE|16|2|1|||LocalSystem||" \
    "$(msiinfo export "$msi" ServiceInstall | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 }')"
  # 163: start on install, stop on install and removal, delete on removal; and wait.
  expect_eq "$arch msi: ServiceControl row" "$SERVICE|163|1" \
    "$(msiinfo export "$msi" ServiceControl | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $5 }')"
  expect_eq "$arch msi: upgrade takes in every version up to this one" "768" \
    "$(msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F'\t' '$7 == "QUIV_OLDER_FOUND" { print $5 }')"
  check "$arch msi: icon stored" has_stream "$msi" Icon.Quiventhalmor.ico
}

# The exe inside an MSI, as DIR/Quiventhalmor.exe (msiextract names folders its own way).
extract_msi() { # msi dir
  rm -rf "$2" && mkdir -p "$2/files" && msiextract -C "$2/files" "$1" >/dev/null &&
    find "$2/files" -name Quiventhalmor.exe -exec mv {} "$2/Quiventhalmor.exe" \; &&
    [ -f "$2/Quiventhalmor.exe" ]
}

check_zip() {
  local dir="$work/zip"
  rm -rf "$dir" && mkdir -p "$dir"
  unzip -q "$zipfile" -d "$dir"
  expect_eq "zip: contents" "INSTALL.txt x64/Quiventhalmor.exe x86/Quiventhalmor.exe" \
    "$(cd "$dir" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"
  expect_eq "zip: x64 exe is for x86-64" 8664 "$(pe_machine "$dir/x64/Quiventhalmor.exe")"
  expect_eq "zip: x86 exe is for i386" 014c "$(pe_machine "$dir/x86/Quiventhalmor.exe")"
  local arch
  for arch in x64 x86; do
    local msi=$msi_x64
    [ "$arch" = x86 ] && msi=$msi_x86
    extract_msi "$msi" "$work/extract-$arch"
    check "zip: $arch exe is the one in the $arch msi" \
      cmp -s "$dir/$arch/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  done
  check "zip: INSTALL.txt has Windows line ends" grep -q $'\r$' "$dir/INSTALL.txt"
  local phrase
  for phrase in "Quiventhalmor.exe /install" "sc start QuiventhalmorService" "/uninstall" \
    "Event Viewer" "Application" "source QuiventhalmorService" "Exit codes"; do
    check "zip: INSTALL.txt tells '$phrase'" grep -qF "$phrase" "$dir/INSTALL.txt"
  done
}

check_sums() {
  expect_eq "SHA256SUMS: lists every artifact" \
    "Quiventhalmor-$version-x64.msi Quiventhalmor-$version-x86.msi Quiventhalmor-$version.zip" \
    "$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ' | sed 's/ $//')"
  check "SHA256SUMS: sha256sum -c" sums_check "$dist"
}

check_signing() {
  local dir="$work/signing" out="$work/signing/dist"
  rm -rf "$dir" && mkdir -p "$dir"
  openssl rand -hex 16 >"$dir/pass.txt"
  if ! openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Quiventhalmor test signing" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" -passout "file:$dir/pass.txt" 2>"$dir/openssl.log"; then
    fail "signing: throw-away certificate (see $dir/openssl.log)"
    return
  fi
  # Bad settings: a clear error before anything is touched. Paths relative to the
  # repository root, so that a case splits into its words at the blanks only.
  local rel=${dir#"$root"/}
  local -a cases=(
    "QUIV_SIGN_CERT=$rel/cert.pem|QUIV_SIGN_CERT is set but QUIV_SIGN_KEY is not"
    "QUIV_SIGN_KEY=$rel/key.pem|QUIV_SIGN_KEY is set but QUIV_SIGN_CERT is not"
    "QUIV_SIGN_CERT=$rel/none.pem QUIV_SIGN_KEY=$rel/key.pem|QUIV_SIGN_CERT: file not readable"
    "QUIV_SIGN_CERT=$rel/cert.pem QUIV_SIGN_KEY=$rel/key.pem QUIV_SIGN_PASS_FILE=$rel/none|QUIV_SIGN_PASS_FILE: file not readable"
  )
  local entry message shown
  local -a settings
  mkdir -p "$dir/kept" && echo kept >"$dir/kept/SHA256SUMS"
  for entry in "${cases[@]}"; do
    read -r -a settings <<<"${entry%%|*}"
    message=${entry#*|} shown=${entry%%|*} shown=${shown//$rel\//}
    if env "${settings[@]}" QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 scripts/package.sh >"$dir/bad.log" 2>&1; then
      fail "signing: refuses $shown"
    elif grep -qF "$message" "$dir/bad.log" && [ "$(cat "$dir/kept/SHA256SUMS")" = kept ]; then
      pass "signing: refuses $shown: \"$message\", nothing lost"
    else
      fail "signing: refusal of $shown unclear or lost files (see $dir/bad.log)"
    fi
  done

  if ! QUIV_SIGN_CERT="$dir/cert.pem" QUIV_SIGN_KEY="$dir/key.pem" QUIV_SIGN_PASS_FILE="$dir/pass.txt" \
    QUIV_DIST_DIR="$out" QUIV_SKIP_BUILD=1 scripts/package.sh >"$dir/package.log" 2>&1; then
    fail "signing: package.sh with a certificate (see $dir/package.log)"
    return
  fi
  pass "signing: package.sh with a certificate"
  check "signing: passphrase never printed" not_printed "$dir/pass.txt" "$dir/package.log"
  mkdir -p "$dir/zip" && unzip -q -o "$out/Quiventhalmor-$version.zip" -d "$dir/zip"
  extract_msi "$out/Quiventhalmor-$version-x64.msi" "$dir/msi-x64"
  local file
  for file in "$out/Quiventhalmor-$version-x64.msi" "$out/Quiventhalmor-$version-x86.msi" \
    "$dir/zip/x64/Quiventhalmor.exe" "$dir/zip/x86/Quiventhalmor.exe" \
    "$dir/msi-x64/Quiventhalmor.exe"; do
    check "signing: osslsigncode verify ${file#"$dir"/}" verifies "$dir/cert.pem" "$file"
  done
  check "signing: SHA256SUMS made after signing" sums_check "$out"
  check "signing: a package not signed with it fails verification" does_not_verify "$dir/cert.pem" "$msi_x64"
}

# --- reproducible packages: codes and times follow from the commit ------------------------

# shellcheck source=scripts/lib/release-ids.sh
. scripts/lib/release-ids.sh

summary_field() { # msi id
  TZ=UTC msiinfo export "$1" _SummaryInformation | tr -d '\r' | awk -F'\t' -v id="$2" 'NR > 3 && $1 == id { print $2 }'
}

check_reproducible_ids() {
  local epoch arch msi when zipwhen
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  check "BUILDINFO: commit and SOURCE_DATE_EPOCH" grep -q '^commit: [0-9a-f]\{40\}' "$dist/BUILDINFO"
  when=$(TZ=UTC date -d "@${epoch:-0}" '+%Y/%m/%d %H:%M:%S')
  for arch in x64 x86; do
    msi=$msi_x64
    [ "$arch" = x86 ] && msi=$msi_x86
    extract_msi "$msi" "$work/ids-$arch"
    expect_eq "$arch msi: product code from version and architecture" \
      "{$(quiv_product_code "$version" "$arch")}" "$(product_code "$msi")"
    expect_eq "$arch msi: package code from version, architecture, exe and package source" \
      "{$(quiv_package_code "$version" "$arch" "$work/ids-$arch/Quiventhalmor.exe")}" "$(summary_field "$msi" 9)"
    expect_eq "$arch msi: created and saved at SOURCE_DATE_EPOCH" "$when|$when" \
      "$(summary_field "$msi" 12)|$(summary_field "$msi" 13)"
  done
  # DOS times count in 2 s steps; zip rounds an odd second up.
  zipwhen=$(TZ=UTC date -d "@$(((${epoch:-0} + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
  expect_eq "zip: entries in order, mode 0644, at SOURCE_DATE_EPOCH" \
    "-rw-r--r-- $zipwhen INSTALL.txt|-rw-r--r-- $zipwhen x64/Quiventhalmor.exe|-rw-r--r-- $zipwhen x86/Quiventhalmor.exe" \
    "$(unzip -Z -T "$zipfile" | awk '$1 ~ /^-/ { print $1, $(NF - 1), $NF }' | paste -sd'|')"
}

# A signature is the only difference a signed exe has: removed, it gives back the unsigned one.
unsigned_again() { # signed unsigned
  rm -f "$work/unsigned.exe"
  osslsigncode remove-signature -in "$1" -out "$work/unsigned.exe" >/dev/null 2>&1 &&
    cmp -s "$work/unsigned.exe" "$2"
}

check_signature_only_difference() {
  local arch
  for arch in x64 x86; do
    check "signing: $arch exe without its signature is the unsigned exe" \
      unsigned_again "$work/signing/zip/$arch/Quiventhalmor.exe" "$work/zip/$arch/Quiventhalmor.exe"
  done
}

# --- under Wine -----------------------------------------------------------------------------

export WINEPREFIX="$root/build/packaging/prefix"
# No Gecko or Mono dialogs while the prefix is made; no windows on anybody's display.
export WINEDLLOVERRIDES="mscoree,mshtml=d"
export WINEDEBUG="${WINEDEBUG:-fixme-all}"
unset DISPLAY WAYLAND_DISPLAY

cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

# Runs a Wine program with a time limit, its output into a file (never a pipe: the session's
# system processes would hold a pipe open), and gives back its exit code. Exit codes reach
# the shell only in their low byte: msiexec's 1605 arrives as 69, 1603 as 67.
wine_run() { # seconds outfile program args...
  local seconds=$1 outfile=$2
  shift 2
  timeout -k 5 "$seconds" wine "$@" >"$outfile" 2>>"$work/wine-stderr.log" </dev/null
}

# Wine maps the Unix root to drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# expect_msiexec NAME WANTED /i|/x PACKAGE: runs msiexec quietly with a verbose log and
# checks its exit code (low byte). PACKAGE is a Unix path or a {product code}.
expect_msiexec() {
  local name=$1 wanted=$2 action=$3 package=$4 rc
  local log="$work/msiexec-$((++msiexec_count)).log"
  [[ $package == /* ]] && package=$(winpath "$package")
  wine_run 180 "$log.out" msiexec "$action" "$package" /qn /l*v "$(winpath "$log")"
  rc=$?
  if [ "$rc" = "$wanted" ]; then
    pass "$name (exit code $rc)"
  else
    fail "$name: exit code $rc, wanted $wanted (log: ${log#"$root"/})"
  fi
}
msiexec_count=0

# "Name|Type|Value" lines of a registry key, in the 64-bit view unless told.
reg_values() { # key [32|64]
  local out="$work/reg.out"
  wine_run 60 "$out" reg query "$1" "/reg:${2:-64}" || return 1
  tr -d '\r' <"$out" | sed -n 's/^    \([^ ]*\)    \(REG_[A-Z_]*\)    \{0,1\}\(.*\)$/\1|\2|\3/p'
}
reg_value() { # key name [32|64]
  reg_values "$1" "${3:-64}" | awk -F'|' -v n="$2" '$1 == n { print $3 }'
}
# "Type|Value" of one field in a file of reg_values lines.
field_of() { # file name
  awk -F'|' -v n="$2" '$1 == n { print $2 "|" $3 }' "$1"
}

service_state() {
  local out="$work/sc.out"
  wine_run 60 "$out" sc query "$SERVICE" || return 1
  tr -d '\r' <"$out" | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}
# Polled, not timed: StartServices and sc start return while the service is START_PENDING.
wait_for_state() { # state
  for _ in $(seq 1 60); do
    [ "$(service_state)" = "$1" ] && return 0
    sleep 0.5
  done
  return 1
}

product_code() { msi_value "$1" Property ProductCode 2; }
# The entry of a 32-bit package lies in the 32-bit view, as on Windows.
installed() {
  reg_values "$UNINSTALL_KEY\\$1" 64 >/dev/null 2>&1 || reg_values "$UNINSTALL_KEY\\$1" 32 >/dev/null 2>&1
}
not_installed() { ! installed "$1"; }
service_gone() { ! reg_values "$SERVICE_KEY" >/dev/null 2>&1; }
sc_finds_nothing() { ! wine_run 60 "$work/sc.out" sc query "$SERVICE"; }
nothing_left() { service_gone && not_installed "$1"; }

make_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$work/wine-stderr.log"
  # wineboot -i returns before the new prefix has settled: an msiexec run at once found its
  # own new service missing (StartServices, error 1060). Letting that first session end
  # leaves a finished prefix.
  if ! timeout -k 5 120 wineboot -i >"$work/wineboot.log" 2>&1 </dev/null ||
    ! timeout 120 wineserver -w; then
    fail "wine: make prefix (see ${work#"$root"/}/wineboot.log)"
    return 1
  fi
  # Services live only as long as the session: keep it until the trap ends it. The
  # session's system processes keep the output of the process that starts it: a file.
  wineserver -p
  wine_run 60 "$work/session.log" cmd /c exit 0
  pass "wine: fresh prefix ${WINEPREFIX#"$root"/}"
}

can_run_32bit() {
  wine_run 60 "$work/probe.out" 'C:\windows\syswow64\cmd.exe' /c exit 3
  [ $? -eq 3 ]
}

# The registration the exe makes itself, from the folder the package installs into.
reference_registration() { # arch windir unixdir
  local arch=$1 windir=$2 unixdir=$3
  mkdir -p "$unixdir" && cp "$work/extract-$arch/Quiventhalmor.exe" "$unixdir/"
  wine_run 60 "$work/ref-install.out" "$windir\\Quiventhalmor.exe" /install /silent
  expect_eq "$arch exe: /install /silent exit code" 0 $?
  reg_values "$SERVICE_KEY" >"$work/ref-$arch.values"
  wine_run 60 "$work/ref-uninstall.out" "$windir\\Quiventhalmor.exe" /uninstall /silent
  expect_eq "$arch exe: /uninstall /silent exit code" 0 $?
  rm -rf "$unixdir"
  check "$arch exe: service gone after /uninstall" service_gone
}

compare_registration() { # arch windir
  local arch=$1 windir=$2 field
  local ref="$work/ref-$arch.values" got="$work/msi-$arch.values"
  if ! reg_values "$SERVICE_KEY" >"$got"; then
    fail "$arch msi: service key missing"
    return
  fi
  for field in DisplayName Type Start ErrorControl ObjectName; do
    expect_eq "$arch msi: $field as the exe registers it" "$(field_of "$ref" "$field")" \
      "$(field_of "$got" "$field")"
  done
  expect_eq "$arch msi: no DependOnService, as the exe" "|" \
    "$(field_of "$got" DependOnService)|$(field_of "$ref" DependOnService)"
  # The exe writes an empty group, Windows Installer none: both mean no group.
  expect_eq "$arch msi: no group, as the exe" "|" \
    "$(field_of "$got" Group | cut -d'|' -f2)|$(field_of "$ref" Group | cut -d'|' -f2)"
  local quoted="\"$windir\\Quiventhalmor.exe\""
  expect_eq "$arch exe: ImagePath quoted" "REG_SZ|$quoted" "$(field_of "$ref" ImagePath)"
  # Windows Installer writes the key file's path in quotes, as the exe does; Wine's msi
  # leaves them out. What Wine writes is asserted, so that a change on either side shows.
  expect_eq "$arch msi: ImagePath the same path (Wine's msi: without the quotes)" \
    "REG_SZ|${quoted//\"/}" "$(field_of "$got" ImagePath)"
}

clear_active_hours() {
  local name
  for name in ActiveHoursStart ActiveHoursEnd; do
    wine_run 60 "$work/reg-delete.out" reg delete "$SETTINGS_KEY" /v "$name" /f /reg:64
  done
}

check_active_hours() { # arch hour_before_install
  local arch=$1 h0=$2 start end h1 h ok=0
  for _ in $(seq 1 40); do
    start=$(reg_value "$SETTINGS_KEY" ActiveHoursStart)
    [ -n "$start" ] && break
    sleep 0.5
  done
  end=$(reg_value "$SETTINGS_KEY" ActiveHoursEnd)
  h1=$((10#$(date +%H)))
  # The hour may turn between install and reading; either side of it is right.
  for h in "$h0" "$h1"; do
    [ "$start" = "$(printf '0x%x' "$h")" ] && [ "$end" = "$(printf '0x%x' $(((h + 12) % 24)))" ] && ok=1
  done
  if [ $ok = 1 ]; then
    pass "$arch msi: active hours $((start)) to $((end)) at local hour $h1"
  else
    fail "$arch msi: active hours start '$start' end '$end' at local hour $h0/$h1"
  fi
}

# Installs a package of the product already installed. Windows Installer only opens
# maintenance then and leaves the service alone. Wine's msi runs the whole installation
# again, and its StopServices does not wait for the stop: a StartServices that comes while
# the old process is still stopping fails the installation (1627) or leaves the service
# stopped, by chance. With the service stopped first, Wine's answer is certain.
repeat_install() { # arch name wanted msi
  local arch=$1
  wine_run 60 "$work/sc-stop.out" sc stop "$SERVICE"
  check "$arch msi: sc stop before the repeat" wait_for_state STOPPED
  expect_msiexec "$2" "$3" /i "$4"
  reg_values "$SERVICE_KEY" >"$work/again-$arch.values"
  check "$arch msi: registration unchanged" cmp -s "$work/msi-$arch.values" "$work/again-$arch.values"
  check "$arch msi: service RUNNING again" wait_for_state RUNNING
}

wine_suite() { # arch msi windir unixdir
  local arch=$1 msi=$2 windir=$3 unixdir=$4 code h0
  code=$(product_code "$msi")
  reference_registration "$arch" "$windir" "$unixdir"

  clear_active_hours
  h0=$((10#$(date +%H)))
  expect_msiexec "$arch msi: msiexec /i /qn" 0 /i "$msi"
  compare_registration "$arch" "$windir"
  check "$arch msi: service RUNNING" wait_for_state RUNNING
  check_active_hours "$arch" "$h0"
  check "$arch msi: exe installed into $windir" \
    cmp -s "$unixdir/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  local arp="$UNINSTALL_KEY\\$code" view=64
  [ "$arch" = x86 ] && view=32
  expect_eq "$arch msi: Add/Remove Programs entry ($view-bit view)" "Quiventhalmor|Quiventhalmor|$version" \
    "$(reg_value "$arp" DisplayName $view)|$(reg_value "$arp" Publisher $view)|$(reg_value "$arp" DisplayVersion $view)"
  check "$arch msi: product icon published" \
    cmp -s "$WINEPREFIX/drive_c/windows/Installer/$code/Quiventhalmor.ico" assets/Quiventhalmor.ico

  # Windows gives 0: the same package again only opens maintenance and changes nothing.
  repeat_install "$arch" "$arch msi: same package again (Windows: 0)" 0 "$msi"
  # Windows gives 1638: another package (new package code) of a product already installed.
  local rebuilt="$work/rebuilt-$arch.msi" summary
  summary=$(msiinfo suminfo "$msi")
  cp "$msi" "$rebuilt"
  msibuild "$rebuilt" -s "$(sed -n 's/^Subject: //p' <<<"$summary")" Quiventhalmor \
    "$(sed -n 's/^Template: //p' <<<"$summary")" "{$(tr a-f A-F </proc/sys/kernel/random/uuid)}"
  repeat_install "$arch" "$arch msi: rebuilt package of the installed product (Windows: 1638)" 0 "$rebuilt"

  expect_msiexec "$arch msi: msiexec /x /qn" 0 /x "$msi"
  check "$arch msi: no service after removal" service_gone
  check "$arch msi: sc query finds no service" sc_finds_nothing
  check "$arch msi: no files after removal" test ! -e "$unixdir"
  check "$arch msi: no Add/Remove Programs entry" not_installed "$code"
  # Windows gives 1605 (not installed) for both. Wine runs a removal of nothing by the path.
  expect_msiexec "$arch msi: removing again by path (Windows: 1605)" 0 /x "$msi"
  expect_msiexec "$arch msi: removing again by product code (1605)" $((1605 & 255)) /x "$code"
}

upgrade_suite() { # newer_x64_msi
  local newer=$1 old_code new_code
  old_code=$(product_code "$msi_x64")
  new_code=$(product_code "$newer")
  expect_msiexec "upgrade: install $version" 0 /i "$msi_x64"
  check "upgrade: $version RUNNING" wait_for_state RUNNING
  expect_msiexec "upgrade: install 1.0.1.0 over it" 0 /i "$newer"
  check "upgrade: $version removed" not_installed "$old_code"
  check "upgrade: 1.0.1.0 registered" installed "$new_code"
  check "upgrade: service RUNNING after the upgrade" wait_for_state RUNNING
  expect_msiexec "upgrade: $version over 1.0.1.0 refused (1603)" $((1603 & 255)) /i "$msi_x64"
  check "upgrade: 1.0.1.0 still registered" installed "$new_code"
  check "upgrade: service still RUNNING" wait_for_state RUNNING
  expect_msiexec "upgrade: remove 1.0.1.0" 0 /x "$new_code"
  check "upgrade: nothing left" nothing_left "$new_code"
}

crossgrade_suite() {
  local code86 code64
  code86=$(product_code "$msi_x86")
  code64=$(product_code "$msi_x64")
  expect_msiexec "crossgrade: install x86" 0 /i "$msi_x86"
  expect_msiexec "crossgrade: install x64 over it" 0 /i "$msi_x64"
  check "crossgrade: x86 product removed" not_installed "$code86"
  check "crossgrade: x86 files removed" test ! -e "$WINEPREFIX/drive_c/Program Files (x86)/Quiventhalmor"
  expect_eq "crossgrade: service runs the x64 exe" 'C:\Program Files\Quiventhalmor\Quiventhalmor.exe' \
    "$(reg_value "$SERVICE_KEY" ImagePath)"
  check "crossgrade: service RUNNING" wait_for_state RUNNING
  expect_msiexec "crossgrade: remove x64" 0 /x "$code64"
  check "crossgrade: nothing left" nothing_left "$code64"
}

run_wine() {
  section "Wine: $(wine --version)"
  local t=$SECONDS pf="$WINEPREFIX/drive_c/Program Files"
  make_prefix || return
  note "prefix made in $((SECONDS - t)) s"
  t=$SECONDS
  wine_suite x64 "$msi_x64" 'C:\Program Files\Quiventhalmor' "$pf/Quiventhalmor"
  note "x64 under Wine: $((SECONDS - t)) s"

  section "Wine: upgrade to a newer version, downgrade refused"
  t=$SECONDS
  if QUIV_VERSION=1.0.1.0 QUIV_DIST_DIR="$work/newer" QUIV_SKIP_BUILD=1 \
    scripts/package.sh >"$work/newer.log" 2>&1; then
    upgrade_suite "$work/newer/Quiventhalmor-1.0.1.0-x64.msi"
  else
    fail "upgrade: packaging version 1.0.1.0 (see ${work#"$root"/}/newer.log)"
  fi
  note "upgrade under Wine: $((SECONDS - t)) s"

  section "Wine: x86"
  if ! can_run_32bit; then
    note "SKIP x86: this Wine cannot run 32-bit programs (wine32 missing?)"
    return
  fi
  t=$SECONDS
  wine_suite x86 "$msi_x86" 'C:\Program Files (x86)\Quiventhalmor' "$pf (x86)/Quiventhalmor"
  crossgrade_suite
  note "x86 and crossgrade under Wine: $((SECONDS - t)) s"
}

main() {
  mkdir -p "$work"
  ensure_packages
  section "packages $version in ${dist#"$root"/}"
  check_msi_tables x64 "$msi_x64"
  check_msi_tables x86 "$msi_x86"
  check "msi: the two architectures are two products" \
    test "$(product_code "$msi_x64")" != "$(product_code "$msi_x86")"
  check_zip
  check_sums
  check_reproducible_ids
  section "signing"
  check_signing
  check_signature_only_difference
  if [ "${QUIV_TEST_SKIP_WINE:-0}" = 1 ]; then
    note "SKIP Wine (QUIV_TEST_SKIP_WINE=1)"
  else
    run_wine
  fi
  printf '\n'
  if [ $failures -eq 0 ]; then
    echo "PASS all package checks ($((SECONDS - started)) s)"
  else
    echo "FAIL $failures package check(s) ($((SECONDS - started)) s)"
    exit 1
  fi
}

main "$@"
