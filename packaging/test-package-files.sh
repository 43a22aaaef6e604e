#!/usr/bin/env bash
# Tests the files of the release packages in dist/ (scripts/package.sh makes them when they
# are missing): their tables, the ZIP, the Intune packages, SHA256SUMS, the codes and times
# that follow from the commit, the licence and the third parties' notices, the winget
# manifests and the SPDX document (against the published schemas in packaging/schemas/, SPDX's
# own rules, Microsoft's SBOM tool where it runs, and the built packages), a version bumped in
# CMakeLists.txt reaching every package, and signing with a throw-away certificate, from a
# file and from a PKCS#11 token (SoftHSM2), whose signature is the only difference.
# Prints one line per check; exits non-zero when any check failed. Under Wine:
# packaging/test-package-wine.sh; both: packaging/test-packages.sh.
#
# Settings: QUIV_DIST_DIR (default dist).
set -euo pipefail
# shellcheck source=packaging/packages.sh
source "$(dirname "$0")/packages.sh"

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

# Whether both custom actions that set the allowed folder come before LaunchConditions.
allowed_dir_set_first() { # msi sequence-table
  msiinfo export "$1" "$2" | awk -F'\t' '
    { sub(/\r$/, "") } $1 == "LaunchConditions" { at = $3 } $1 ~ /^QuivSetAllowedDir/ { set[$1] = $3 }
    END { a = set["QuivSetAllowedDir"]; b = set["QuivSetAllowedDirBare"]
          exit !(at && a && b && a + 0 < at + 0 && b + 0 < at + 0) }'
}

check_msi_tables() { # arch msi
  local arch=$1 msi=$2 template dir
  [ "$arch" = x64 ] && template="x64;1033" dir=ProgramFiles64Folder
  [ "$arch" = x86 ] && template="Intel;1033" dir=ProgramFilesFolder
  local -a props=(ProductName=Quiventhalmor Manufacturer=Quiventhalmor "ProductVersion=$version"
    "UpgradeCode={$QUIV_UPGRADE_CODE}" ARPPRODUCTICON=Quiventhalmor.ico ALLUSERS=1)
  local prop
  for prop in "${props[@]}"; do
    expect_eq "$arch msi: property ${prop%%=*}" "$(msi_value "$msi" Property "${prop%%=*}" 2)" "${prop#*=}"
  done
  expect_eq "$arch msi: platform" "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')" "$template"
  expect_eq "$arch msi: installs into $dir" "$(msi_value "$msi" Directory INSTALLDIR 2)" "$dir"
  # Only there: the allowed folder set (type 51) before the launch condition that refuses any
  # other INSTALLDIR, in both sequences.
  expect_eq "$arch msi: the allowed folders" \
    "$(msiinfo export "$msi" CustomAction | tr -d '\r' |
      awk -F'\t' -v OFS='|' '$1 ~ /^QuivSetAllowedDir/ { print $2, $3, $4 }' | sort)" \
    "51|QuivAllowedDirBare|[$dir]Quiventhalmor"$'\n'"51|QuivAllowedDir|[$dir]Quiventhalmor\\"
  # The old product goes right after InstallValidate, before anything of this one is installed.
  expect_eq "$arch msi: RemoveExistingProducts right after InstallValidate" \
    "$(msi_value "$msi" InstallExecuteSequence RemoveExistingProducts 3)" 1401
  local sequence
  for sequence in InstallExecuteSequence InstallUISequence; do
    check "$arch msi: $sequence sets them before LaunchConditions" \
      allowed_dir_set_first "$msi" "$sequence"
  done
  # Its message, which Windows writes into the log: the property and the one folder allowed.
  expect_eq "$arch msi: the launch condition on INSTALLDIR" \
    "$(msiinfo export "$msi" LaunchCondition | tr -d '\r' |
      awk -F'\t' -v OFS='|' '$1 ~ /INSTALLDIR/ { print $1, substr($2, 1, 90) }')" \
    "NOT INSTALLDIR OR INSTALLDIR ~= QuivAllowedDir OR INSTALLDIR ~= QuivAllowedDirBare|INSTALLDIR is [INSTALLDIR]: this package installs Quiventhalmor only into [QuivAllowedDir]"
  # Name, DisplayName, own process, auto start, normal errors with the vital flag (0x8000 |
  # 1: a service that cannot be installed fails the installation), no group, no
  # dependencies, LocalSystem, no password, no arguments: the exe's own registration.
  expect_eq "$arch msi: ServiceInstall row" \
    "$(msiinfo export "$msi" ServiceInstall | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 }')" \
    "$SERVICE|$SERVICE|16|2|32769|||LocalSystem||"
  # The exe a versioned file, with the version its resource states and its resource's language.
  extract_msi "$msi" "$work/tables-$arch"
  expect_eq "$arch msi: File.Version and Language of the exe are its version resource's" \
    "$(msi_value "$msi" File QuiventhalmorExe 5)|$(msi_value "$msi" File QuiventhalmorExe 6)" \
    "$(inspect exe-version "$work/tables-$arch/Quiventhalmor.exe")|1031"
  # Built without --source-url there is nothing true to link to: no links rather than placeholders.
  expect_eq "$arch msi: no Add/Remove Programs links without a source URL" \
    "$(msi_value "$msi" Property ARPURLINFOABOUT 2)$(msi_value "$msi" Property ARPHELPLINK 2)$(msi_value "$msi" Property ARPCONTACT 2)" ""
  # 163: start on install, stop on install and removal, delete on removal; and wait.
  expect_eq "$arch msi: ServiceControl row" \
    "$(msiinfo export "$msi" ServiceControl | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $5 }')" "$SERVICE|163|1"
  expect_eq "$arch msi: upgrade takes in every version up to this one" \
    "$(msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F'\t' '$7 == "QUIV_OLDER_FOUND" { print $5 }')" "768"
  check "$arch msi: icon stored" has_stream "$msi" Icon.Quiventhalmor.ico
  # The hardening the exe's /install sets, patched in by scripts/package.sh: the required
  # privileges (event 1, install; config type 6) and the failure actions by a deferred
  # custom action that does not impersonate (3170), both only where the product is not yet
  # installed, between InstallServices (5800) and StartServices (5900).
  expect_eq "$arch msi: MsiServiceConfig row" \
    "$(msiinfo export "$msi" MsiServiceConfig | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $1, $2, $3, $4, $5, $6 }')" \
    "QuivRequiredPrivileges|$SERVICE|1|6|SeChangeNotifyPrivilege|ServiceExe"
  expect_eq "$arch msi: CustomAction row of the failure actions" \
    "$(msiinfo export "$msi" CustomAction | tr -d '\r' |
      awk -F'\t' -v OFS='|' '$1 == "QuivSetFailureActions" { print $2, $3, $4 }')" \
    "3170|INSTALLDIR|\"[SystemFolder]sc.exe\" failure $SERVICE reset= 86400 actions= restart/60000/restart/60000/restart/60000"
  expect_eq "$arch msi: their InstallExecuteSequence rows" \
    "$(msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' |
      awk -F'\t' -v OFS='|' '$1 == "MsiConfigureServices" || $1 == "QuivSetFailureActions" { print $3, $1, $2 }' |
      sort)" \
    "5850|MsiConfigureServices|VersionNT >= 600"$'\n'"5860|QuivSetFailureActions|VersionNT AND NOT Installed"
}

# The event sources and the description: the same as the exe's /install writes.
check_msi_event_log() { # arch msi
  local arch=$1 msi=$2 source want=""
  expect_eq "$arch msi: ServiceInstall description" \
    "$(msiinfo export "$msi" ServiceInstall | tr -d '\r' | awk -F'\t' 'NR > 3 { print $13 }')" \
    "$DESCRIPTION"
  # Root 2 is HKLM; "#%" makes a REG_EXPAND_SZ, "#" a REG_DWORD. In the exe's component,
  # so that they come and go with it; no other rows.
  for source in "${EVENT_SOURCES[@]}"; do
    want+="2|$EVENTLOG_KEY\\$source|EventMessageFile|#%[#QuiventhalmorExe]|ServiceExe"$'\n'
    want+="2|$EVENTLOG_KEY\\$source|TypesSupported|#7|ServiceExe"$'\n'
  done
  expect_eq "$arch msi: Registry rows of the two event sources" \
    "$(msiinfo export "$msi" Registry | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $4, $5, $6 }' | sort)" \
    "$(sort <<<"${want%$'\n'}")"
}

check_zip() {
  local dir="$work/zip"
  rm -rf "$dir" && mkdir -p "$dir"
  unzip -q "$zipfile" -d "$dir"
  expect_eq "zip: contents" \
    "$(cd "$dir" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')" \
    "INSTALL.txt LICENSE.txt THIRD-PARTY-NOTICES.txt x64/Quiventhalmor.exe x86/Quiventhalmor.exe"
  expect_eq "zip: x64 exe is for x86-64" "$(pe_machine "$dir/x64/Quiventhalmor.exe")" 8664
  expect_eq "zip: x86 exe is for i386" "$(pe_machine "$dir/x86/Quiventhalmor.exe")" 014c
  local arch
  for arch in x64 x86; do
    extract_msi "$(msi_of "$arch")" "$work/extract-$arch"
    check "zip: $arch exe is the one in the $arch msi" \
      cmp -s "$dir/$arch/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  done
  check "zip: INSTALL.txt has Windows line ends" grep -q $'\r$' "$dir/INSTALL.txt"
  local phrase
  for phrase in "Quiventhalmor.exe /install" "sc start QuiventhalmorService" "/uninstall" \
    "Event Viewer" "Application" "source QuiventhalmorService" "Exit codes" \
    "inside any user profile" "start= auto"; do
    check "zip: INSTALL.txt tells '$phrase'" grep -qF "$phrase" "$dir/INSTALL.txt"
  done
}

check_sums() {
  expect_eq "SHA256SUMS: lists every artifact" \
    "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" \
    "Quiventhalmor-$version-x64.intunewin Quiventhalmor-$version-x64.msi Quiventhalmor-$version-x86.intunewin Quiventhalmor-$version-x86.msi Quiventhalmor-$version.spdx.json Quiventhalmor-$version.zip"
  check "SHA256SUMS: sha256sum -c" sums_check "$dist"
}

check_signing() {
  local dir="$work/signing" out="$work/signing/dist"
  rm -rf "$dir" && mkdir -p "$dir"
  openssl rand -hex 16 >"$dir/pass.txt"
  if ! openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Quiventhalmor test signing" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" -passout "file:$dir/pass.txt" 2>"$dir/openssl.log"; then
    not_ok "signing: throw-away certificate (see $dir/openssl.log)"
    return
  fi
  # Bad settings: a clear error before anything is touched.
  local rel=${dir#"$root"/}
  local -a cases=(
    "QUIV_SIGN_CERT=$rel/cert.pem|QUIV_SIGN_CERT is set but QUIV_SIGN_KEY is not"
    "QUIV_SIGN_KEY=$rel/key.pem|QUIV_SIGN_KEY or QUIV_SIGN_PKCS11_MODULE is set but QUIV_SIGN_CERT is not"
    "QUIV_SIGN_CERT=$rel/none.pem^QUIV_SIGN_KEY=$rel/key.pem|QUIV_SIGN_CERT: file not readable"
    "QUIV_SIGN_CERT=$rel/cert.pem^QUIV_SIGN_KEY=$rel/key.pem^QUIV_SIGN_PASS_FILE=$rel/none|QUIV_SIGN_PASS_FILE: file not readable"
  )
  refuses signing "$dir" "${cases[@]}"

  if ! QUIV_SIGN_CERT="$dir/cert.pem" QUIV_SIGN_KEY="$dir/key.pem" QUIV_SIGN_PASS_FILE="$dir/pass.txt" \
    QUIV_DIST_DIR="$out" QUIV_SKIP_BUILD=1 bash scripts/package.sh >"$dir/package.log" 2>&1; then
    not_ok "signing: package.sh with a certificate (see $dir/package.log)"
    return
  fi
  ok "signing: package.sh with a certificate"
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

# --- the licence, the winget manifests, the SPDX document ----------------------------------

readonly SCHEMAS="$root/packaging/schemas"
readonly WINGET_ID=Quiventhalmor.Quiventhalmor
# winget-pkgs' validation guide: "The recommended schema version is 1.12.0 (1.10.0 is also accepted)".
readonly WINGET_SCHEMA=1.12.0
inspect() { "$PYTHON" -B "$root/packaging/inspect-release.py" "$@"; }
# A YAML manifest through jq.
manifest_query() { # file jq-args...
  local file=$1
  shift
  inspect json "$file" | jq -r "$@"
}
# The errors go to validate.log, named there.
valid() { inspect validate "$1" "$2" >>"$work/validate.log" 2>&1; }
# The repository's LICENSE as the packages ship it: with Windows line ends.
is_shipped_license() { cmp -s <(sed 's/\r*$/\r/' "$root/LICENSE") "$1"; }

check_license() {
  local arch name
  check "zip: LICENSE.txt is LICENSE with Windows line ends" is_shipped_license "$work/zip/LICENSE.txt"
  for arch in x64 x86; do
    for name in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
      expect_eq "$arch msi: File table: $name in its component, installed beside the exe" \
        "$(msiinfo export "$(msi_of "$arch")" File | tr -d '\r' | awk -F'\t' -v n="$name" 'NR > 3 && $3 == n { print $2 }' |
          while read -r component; do msi_value "$(msi_of "$arch")" Component "$component" 3; done)" INSTALLDIR
    done
    check "$arch msi: its LICENSE.txt is LICENSE with Windows line ends" \
      is_shipped_license "$(find "$work/extract-$arch/files" -name LICENSE.txt)"
    check "$arch msi: its THIRD-PARTY-NOTICES.txt is the ZIP's" \
      cmp -s "$(find "$work/extract-$arch/files" -name THIRD-PARTY-NOTICES.txt)" "$work/zip/THIRD-PARTY-NOTICES.txt"
  done
  check_notices "$work/zip/THIRD-PARTY-NOTICES.txt"
}

# "package version" of each package a notices file has a section for, one a line.
notices_packages() { # notices
  tr -d '\r' <"$1" | sed -n 's/^Debian packages: //p' | tr ',' '\n' | sed 's/^ *//' | LC_ALL=C sort
}
# Whether the section that lists PACKAGE is its Debian copyright file, whole and unchanged:
# the text after the section's second bar and its blank line, up to the blank line before
# the next bar.
section_is_copyright() { # notices package
  "$PYTHON" - "$1" "/usr/share/doc/$2/copyright" "$2" <<'EOF'
import sys
notices = open(sys.argv[1], encoding="utf-8", newline="").read().replace("\r\n", "\n")
wanted = open(sys.argv[2], encoding="utf-8").read()
parts = notices.split("\n" + "=" * 78 + "\n")
for head, body in zip(parts[1::2], parts[2::2]):
    listed = head.split("\n")[0].removeprefix("Debian packages: ").split(", ")
    if sys.argv[3] in (entry.split(" ")[0] for entry in listed):
        sys.exit(0 if body[1:] in (wanted, wanted + "\n") else 1)
sys.exit(1)
EOF
}

# The notices are the copyright files of exactly the packages the exes link from, each at
# the version BUILDINFO names, every one whole: generated, not copied by hand.
check_notices() { # notices
  local notices=$1 line package pversion spdx="$dist/Quiventhalmor-$version.spdx.json"
  check "notices: Windows line ends" grep -q $'\r$' "$notices"
  expect_eq "notices: a section for each Debian package the SPDX document says the exes link from, and only those" \
    "$(notices_packages "$notices" | cut -d' ' -f1 | paste -sd' ')" \
    "$(jq -r '.packages[] | select(.primaryPackagePurpose == "LIBRARY") | .externalRefs[] | select(.referenceType == "purl") |
      .referenceLocator | sub("^pkg:deb/debian/"; "") | sub("@.*"; "") | gsub("%2B"; "+")' "$spdx" | LC_ALL=C sort -u | paste -sd' ')"
  while read -r line; do
    package=${line%% *} pversion=${line#* }
    check "notices: $package $pversion as BUILDINFO names it" grep -qxF "  $package $pversion" "$dist/BUILDINFO"
    check "notices: $package's section is /usr/share/doc/$package/copyright, whole" section_is_copyright "$notices" "$package"
  done < <(notices_packages "$notices")
  # What the licences ask to be reproduced: winpthreads' MIT text, the runtime's ZPL-2.1 and Lucent
  # texts, GCC's runtime exception.
  local phrase
  for phrase in "Permission is hereby granted, free of charge" "License: ZPL-2.1" "Lucent Technologies" \
    "GCC Runtime Library Exception"; do
    check "notices: holds '$phrase'" grep -qF "$phrase" "$notices"
  done
}

# shellcheck disable=SC2016 # $arch is jq's
check_winget() {
  local folder="$dist/winget/$version" entry name kind arch msi
  rm -f "$work/validate.log"
  expect_eq "winget: the multi-file manifests in winget/$version" "$(find "$folder" -type f -printf '%f\n' | LC_ALL=C sort | paste -sd' ')" \
    "$WINGET_ID.installer.yaml $WINGET_ID.locale.en-US.yaml $WINGET_ID.yaml"
  for entry in "$WINGET_ID.yaml version" "$WINGET_ID.locale.en-US.yaml defaultLocale" \
    "$WINGET_ID.installer.yaml installer"; do
    read -r name kind <<<"$entry"
    check "winget: $name valid against the $kind $WINGET_SCHEMA schema (errors: ${work#"$root"/}/validate.log)" \
      valid "$SCHEMAS/winget-$WINGET_SCHEMA/manifest.$kind.$WINGET_SCHEMA.json" "$folder/$name"
    expect_eq "winget: $name: ManifestVersion $WINGET_SCHEMA, the one the community repository recommends" \
      "$(manifest_query "$folder/$name" '.ManifestVersion')" "$WINGET_SCHEMA"
    expect_eq "winget: $name: type, identifier, version" \
      "$(manifest_query "$folder/$name" '[.ManifestType, .PackageIdentifier, .PackageVersion] | join(" ")')" \
      "$kind $WINGET_ID $version"
  done
  local installer="$folder/$WINGET_ID.installer.yaml"
  for arch in x64 x86; do
    expect_eq "winget: PackageVersion is the $arch exe's version resource" \
      "$(inspect exe-version "$work/extract-$arch/Quiventhalmor.exe")" "$version"
    msi=$(msi_of "$arch")
    expect_eq "winget: $arch installer: SHA-256, ProductCode (twice) and UpgradeCode of the built MSI" \
      "$(manifest_query "$installer" --arg arch "$arch" '.Installers[] | select(.Architecture == $arch) |
        [.InstallerSha256, .ProductCode, (.AppsAndFeaturesEntries[] | .ProductCode, .UpgradeCode)] | join(" ")')" \
      "$(sha256sum "$msi" | cut -d' ' -f1 | tr a-f A-F) $(product_code "$msi") $(product_code "$msi") $(msi_value "$msi" Property UpgradeCode 2)"
    expect_match "winget: $arch installer URL names its MSI" \
      "$(manifest_query "$installer" --arg arch "$arch" '.Installers[] | select(.Architecture == $arch) | .InstallerUrl')" \
      "^https://[^ ]+/Quiventhalmor-$version-$arch\\.msi$"
  done
  expect_eq "winget: msi (not wix: no WiX table), per machine, elevated" \
    "$(manifest_query "$installer" '[.InstallerType, .Scope, .ElevationRequirement] | join("|")')" \
    "msi|machine|elevationRequired"
  check "winget: the MSI has no WiX table, so msi is the type winget-pkgs detects" \
    bash -c "! msiinfo tables '$msi_x64' | grep -q '^Wix'"
  # winget's own defaults for msi, which a manifest only restates (and 3010 listed as success
  # would stop winget from telling the user a restart is due).
  expect_eq "winget: no restated defaults (switches, success codes, upgrade behaviour, minimum OS)" \
    "$(manifest_query "$installer" '[paths | map(tostring) | join(".")] | map(select(test("InstallerSwitches|InstallerSuccessCodes|UpgradeBehavior|MinimumOSVersion|InstallModes"))) | join(" ")')" ""
  local epoch
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  expect_eq "winget: ReleaseDate is the commit's date" "$(manifest_query "$installer" '.ReleaseDate')" \
    "$(TZ=UTC date -d "@${epoch:-0}" +%F)"
  expect_eq "winget: licence MIT, the repository's LICENSE" \
    "$(manifest_query "$folder/$WINGET_ID.locale.en-US.yaml" '.License + " " + (.LicenseUrl | sub(".*/"; ""))')" "MIT LICENSE"
}

# "name|purl|licence" of each package an exe links statically, by the SPDX relationships.
spdx_linked() { # spdx arch
  jq -r --arg exe "SPDXRef-exe-$2" '(.packages | map({(.SPDXID): .}) | add) as $by_id | .relationships[] |
    select(.spdxElementId == $exe and .relationshipType == "STATIC_LINK") | $by_id[.relatedSpdxElement] |
    [.name, (.externalRefs[] | select(.referenceType == "purl") | .referenceLocator), .licenseDeclared] | join("|")' "$1"
}
# The lines of a file in sha256sum's form, checked in a folder.
sums_hold() { # folder sums-file
  (cd "$1" && sha256sum --quiet -c "$2")
}

check_spdx() {
  local spdx="$dist/Quiventhalmor-$version.spdx.json" epoch
  rm -f "$work/validate.log"
  check "spdx: valid against the SPDX 2.3 schema (errors: ${work#"$root"/}/validate.log)" \
    valid "$SCHEMAS/spdx-2.3/spdx-schema.json" "$spdx"
  expect_eq "spdx: describes both MSIs, the ZIP and both Intune packages" \
    "$(jq -r '(.packages | map({(.SPDXID): .packageFileName}) | add) as $names | .relationships[] |
      select(.spdxElementId == "SPDXRef-DOCUMENT" and .relationshipType == "DESCRIBES") | $names[.relatedSpdxElement]' \
      "$spdx" | LC_ALL=C sort | paste -sd' ')" \
    "Quiventhalmor-$version-x64.intunewin Quiventhalmor-$version-x64.msi Quiventhalmor-$version-x86.intunewin Quiventhalmor-$version-x86.msi Quiventhalmor-$version.zip"
  jq -r '.packages[] | select(.packageFileName) | "\(.checksums[] | select(.algorithm == "SHA256") | .checksumValue)  \(.packageFileName)"' \
    "$spdx" >"$work/spdx-packages.sums"
  check "spdx: each package has the SHA-256 it states" sums_hold "$dist" "$work/spdx-packages.sums"
  jq -r '.files[] | "\(.checksums[] | select(.algorithm == "SHA256") | .checksumValue)  \(.fileName)"' \
    "$spdx" >"$work/spdx-files.sums"
  expect_eq "spdx: the files: every file the ZIP holds" "$(awk '{ print $2 }' "$work/spdx-files.sums" | LC_ALL=C sort | paste -sd' ')" \
    "$(cd "$work/zip" && find . -type f | LC_ALL=C sort | paste -sd' ')"
  check "spdx: each file has the SHA-256 it states, in the ZIP" sums_hold "$work/zip" "$work/spdx-files.sums"
  local arch
  for arch in x64 x86; do
    expect_eq "spdx: the $arch MSI CONTAINS every file it installs" \
      "$(jq -r --arg p "SPDXRef-msi-$arch" '(.files | map({(.SPDXID): .fileName}) | add) as $names | .relationships[] |
        select(.spdxElementId == $p and .relationshipType == "CONTAINS") | $names[.relatedSpdxElement] | sub(".*/"; "")' "$spdx" |
        LC_ALL=C sort | paste -sd' ')" \
      "$(find "$work/extract-$arch" -type f -printf '%f\n' | LC_ALL=C sort | paste -sd' ')"
  done
  rm -f "$work/validate.log"
  check "spdx: SPDX's rules as tools-python's validator applies them (errors: ${work#"$root"/}/validate.log)" \
    spdx_rules_hold "$spdx"
  check_spdx_rules_catch "$spdx"
  check_spdx_release_purls "$spdx"
  check_sbom_tool "$spdx"
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  expect_eq "spdx: source is BUILDINFO's commit, created at SOURCE_DATE_EPOCH" \
    "$(jq -r '(.packages[] | select(.SPDXID == "SPDXRef-source") | .versionInfo) + " " + .creationInfo.created' "$spdx")" \
    "$(sed -n 's/^commit: //p' "$dist/BUILDINFO") $(TZ=UTC date -d "@${epoch:-0}" '+%Y-%m-%dT%H:%M:%SZ')"
  check_spdx_linked "$spdx"
}

spdx_rules_hold() { inspect spdx-rules "$1" >>"$work/validate.log" 2>&1; }

# Faults planted in a copy of the document, each of which SPDX's rules refuse with its reason.
check_spdx_rules_catch() { # spdx
  local entry name filter reason
  local -a cases=(
    "files not analysed in a package that contains files#.packages |= map(if .SPDXID == \"SPDXRef-zip\" then .filesAnalyzed = false else . end)#filesAnalyzed is false but it contains"
    "a verification code its files do not give#.packages |= map(if .SPDXID == \"SPDXRef-msi-x64\" then .packageVerificationCode.packageVerificationCodeValue = (\"0\" * 40) else . end)#is not the one its files give"
    "a licence name with a blank#.packages[-1].licenseDeclared = \"ZPL 2.1\"#is not an SPDX licence identifier"
    "an expression cut short#.packages[-1].licenseDeclared = \"GPL-3.0-or-later WITH\"#ends too soon"
    "an exception that is a licence#.packages[-1].licenseDeclared = \"GPL-3.0-or-later WITH MIT\"#is not an SPDX licence exception"
    "a LicenseRef- not defined#.hasExtractedLicensingInfos |= map(select(.licenseId != \"LicenseRef-Lucent\"))#LicenseRef-Lucent is not defined"
    "a LicenseRef- without text#.hasExtractedLicensingInfos[0].extractedText = \"\"#no extractedText"
    "a purl without its type#.packages[0].externalRefs[0].referenceLocator = \"quiventhalmor@1\"#does not have its form"
    "a CPE of version 2.2 named 2.3#(.packages[] | select(.SPDXID == \"SPDXRef-libgcc-x64\") | .externalRefs[1].referenceLocator) = \"cpe:/a:gnu:gcc:12.2.0\"#does not have its form"
    "a relationship to nothing#.relationships += [{spdxElementId: \"SPDXRef-zip\", relationshipType: \"CONTAINS\", relatedSpdxElement: \"SPDXRef-none\"}]#which the document lacks"
  )
  for entry in "${cases[@]}"; do
    IFS='#' read -r name filter reason <<<"$entry"
    if ! jq "$filter" "$1" >"$work/planted.spdx.json" 2>"$work/planted.log"; then
      not_ok "spdx rules: planting $name (see ${work#"$root"/}/planted.log)"
    elif inspect spdx-rules "$work/planted.spdx.json" >"$work/planted.log" 2>&1; then
      not_ok "spdx rules: $name passes"
    else
      expect_match "spdx rules: $name refused" "$(cat "$work/planted.log")" "$reason"
    fi
  done
}

# The release's own packages: a purl each, with the digest it has.
check_spdx_release_purls() { # spdx
  local name purl
  while IFS='|' read -r name purl; do
    expect_match "spdx: $name has a package URL with its SHA-256" "$purl" \
      "^pkg:generic/quiventhalmor@$version\\?.*checksum=sha256:$(sha256sum "$dist/$name" | cut -d' ' -f1)"
  done < <(jq -r '.packages[] | select(.packageFileName) | .packageFileName + "|" +
    (.externalRefs[] | select(.referenceType == "purl") | .referenceLocator)' "$1")
  expect_eq "spdx: the source has a package URL naming its commit" \
    "$(jq -r '.packages[] | select(.SPDXID == "SPDXRef-source") | .externalRefs[0].referenceLocator' "$1")" \
    "pkg:generic/quiventhalmor-source@$(jq -r '.packages[] | select(.SPDXID == "SPDXRef-source") | .versionInfo | split(" ")[0]' "$1")"
}

# Microsoft's SBOM tool (Microsoft.Sbom.DotNetTool, a .NET global tool from NuGet, which
# scripts/install-deps.sh installs) reads the document as the manifest of the unpacked ZIP and
# checks every file against it both ways. It targets .NET 8; a machine with a later runtime
# only runs it with DOTNET_ROLL_FORWARD=Major.
readonly SBOM_TOOL="$HOME/.dotnet/tools/sbom-tool"
check_sbom_tool() { # spdx
  local dir="$work/sbom-tool"
  if [ ! -x "$SBOM_TOOL" ]; then
    echo "SKIP spdx: Microsoft's SBOM tool validate: $SBOM_TOOL is not installed (scripts/install-deps.sh installs it from NuGet)"
    return
  fi
  rm -rf "$dir" && mkdir -p "$dir/drop/_manifest/spdx_2.2"
  unzip -q "$zipfile" -d "$dir/drop"
  cp "$1" "$dir/drop/_manifest/spdx_2.2/manifest.spdx.json"
  if DOTNET_ROLL_FORWARD=Major timeout 120 "$SBOM_TOOL" validate -b "$dir/drop" -o "$dir/result.json" -mi SPDX:2.2 \
    >"$dir/log.txt" 2>&1; then
    expect_eq "spdx: Microsoft's SBOM tool validate: every file of the ZIP in the document, none missing, every hash right" \
      "$(jq -r '[.Result, .Summary.ValidationTelemetery.FilesFailedCount, .Summary.ValidationTelemetery.FilesValidatedCount] |
        map(tostring) | join(" ")' "$dir/result.json")" "Success 0 $(find "$dir/drop" -path "$dir/drop/_manifest" -prune -o -type f -print | wc -l)"
  else
    not_ok "spdx: Microsoft's SBOM tool validate failed (see ${dir#"$root"/}/log.txt)"
  fi
}

# Each exe links the four runtime parts, each from a Debian package BUILDINFO names with the
# same version, with the licence its copyright file gives (all four give one on Debian 12).
check_spdx_linked() { # spdx
  local arch line name purl licence package pversion
  for arch in x64 x86; do
    expect_eq "spdx: $arch exe links statically" "$(spdx_linked "$1" "$arch" | cut -d'|' -f1 | LC_ALL=C sort | paste -sd,)" \
      "MinGW-w64 runtime,libgcc,libstdc++,winpthreads"
    while IFS='|' read -r name purl licence; do
      package=${purl#pkg:deb/debian/} package=${package%%@*} pversion=${purl#*@} pversion=${pversion%%\?*}
      package=${package//%2B/+} pversion=${pversion//%2B/+} pversion=${pversion//%3A/:}
      check "spdx: $arch $name from $package $pversion, as BUILDINFO names it" grep -qxF "  $package $pversion" "$dist/BUILDINFO"
      check "spdx: $arch $name licence given ($licence)" test "$licence" != NOASSERTION
    done < <(spdx_linked "$1" "$arch")
  done
  check_spdx_scanner_forms "$1"
}

# What each scanner reads the Debian source package from: Grype the purl's upstream=, Trivy
# sourceInfo "built package from: SOURCE VERSION"; both the source package dpkg names. And
# NVD's CPE 2.3 names for GCC's libraries and MinGW-w64's.
check_spdx_scanner_forms() { # spdx
  local spdx_id package purl info cpe source sversion
  while IFS='|' read -r spdx_id purl info cpe; do
    package=${purl#pkg:deb/debian/} package=${package%%@*} package=${package//%2B/+}
    IFS=$'\t' read -r source sversion < <(dpkg-query -W -f='${source:Package}\t${source:Version}\n' "$package")
    expect_eq "spdx: $spdx_id sourceInfo in Trivy's form" "$info" "built package from: $source $sversion"
    expect_match "spdx: $spdx_id purl's upstream= is the source package" "$purl" \
      "[?&]upstream=$source(%40${sversion//+/%2B})?(&|$)"
    case "$spdx_id" in
      *libgcc* | *libstdcxx*) expect_match "spdx: $spdx_id CPE 2.3 of GCC" "$cpe" '^cpe:2\.3:a:gnu:gcc:[0-9]+\.[0-9]+\.[0-9]+(:\*){7}$' ;;
      *) expect_match "spdx: $spdx_id CPE 2.3 of MinGW-w64" "$cpe" "^cpe:2\\.3:a:mingw-w64_project:mingw-w64:${sversion%%-*}(:\\*){7}$" ;;
    esac
  done < <(jq -r '.packages[] | select(.primaryPackagePurpose == "LIBRARY") | [.SPDXID,
    (.externalRefs[] | select(.referenceType == "purl") | .referenceLocator), .sourceInfo,
    ([.externalRefs[] | select(.referenceType == "cpe23Type") | .referenceLocator] | first // "none")] | join("|")' "$1")
}

# package.sh's output, and where it went.
package_into() { # dir args-and-settings...
  local dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  env QUIV_DIST_DIR="$dir/dist" QUIV_SKIP_BUILD=1 "$@" >"$dir/package.log" 2>&1
}

# The release's addresses: given, they are in the manifests and the SPDX document; not
# given, placeholders that say so on the last line; bad, a clear error and nothing lost.
check_release_urls() {
  local dir="$work/urls" installer="dist/winget/$version/$WINGET_ID.installer.yaml"
  local locale="dist/winget/$version/$WINGET_ID.locale.en-US.yaml" msi="Quiventhalmor-$version-x64.msi"
  if package_into "$dir/none" env -u QUIV_RELEASE_URL -u QUIV_SOURCE_URL bash scripts/package.sh; then
    expect_match "urls: none given: the last line says the manifests hold placeholders" \
      "$(tail -n 1 "$dir/none/package.log")" "placeholder URLs.*--release-url URL and --source-url URL"
    expect_match "urls: none given: a placeholder that never resolves" \
      "$(manifest_query "$dir/none/$installer" '.Installers[0].InstallerUrl')" '^https://release-url-not-set\.invalid/'
  else
    not_ok "urls: package.sh without them (see ${dir#"$root"/}/none/package.log)"
  fi
  if package_into "$dir/given" env QUIV_RELEASE_URL=https://downloads.example.org/q/1/ bash scripts/package.sh \
    --source-url https://example.org/q/tree/v1; then
    expect_eq "urls: given: installer URL, licence, guide, SPDX download location; no placeholder line" \
      "$(manifest_query "$dir/given/$installer" '.Installers[0].InstallerUrl') $(manifest_query "$dir/given/$locale" \
        '.LicenseUrl + " " + .Documentations[0].DocumentUrl') $(jq -r '.packages[] | select(.SPDXID == "SPDXRef-msi-x64") |
        .downloadLocation' "$dir/given/dist/Quiventhalmor-$version.spdx.json") $(grep -c placeholder "$dir/given/package.log")" \
      "https://downloads.example.org/q/1/$msi https://example.org/q/tree/v1/LICENSE https://example.org/q/tree/v1/docs/administrators.md https://downloads.example.org/q/1/$msi 0"
    expect_eq "urls: given: the project's home and its owner's page, the release notes" \
      "$(manifest_query "$dir/given/$locale" '[.PackageUrl, .PublisherUrl, .ReleaseNotesUrl] | join(" ")')" \
      "https://example.org/q https://example.org/q https://example.org/q/tree/v1/CHANGELOG.md"
    local given_msi="$dir/given/dist/$msi"
    expect_eq "urls: given: the MSI's Add/Remove Programs links (about, help, contact)" \
      "$(msi_value "$given_msi" Property ARPURLINFOABOUT 2) $(msi_value "$given_msi" Property ARPHELPLINK 2) $(msi_value "$given_msi" Property ARPCONTACT 2)" \
      "https://example.org/q/tree/v1/README.md https://example.org/q/tree/v1/docs/administrators.md https://example.org/q/tree/v1/SECURITY.md"
    check "urls: given: another package code than without them (other tables)" \
      test "$(summary_field "$given_msi" 9)" != "$(summary_field "$msi_x64" 9)"
  else
    not_ok "urls: package.sh with them (see ${dir#"$root"/}/given/package.log)"
  fi
  local -a cases=(
    "--release-url^http://downloads.example.org/q|--release-url: an https:// address wanted"
    "--release-url^https://example.org/a b|--release-url: an https:// address wanted"
    "--source-url|--source-url needs a URL"
    "--rel|unknown argument '--rel'"
  )
  refuses urls "$dir" "${cases[@]}"
}

# --- signing through PKCS#11, and what a release build requires ------------------------------

readonly SOFTHSM_MODULE=/usr/lib/softhsm/libsofthsm2.so
readonly TOKEN_KEY='pkcs11:token=quiv-test;object=quiv-signing;type=private'

# A SoftHSM2 token in the tests' folder holding the throw-away key, which then exists nowhere
# else: package.sh signs through the PKCS#11 module and the engine as it would with a key in
# hardware.
make_token() { # dir
  local dir=$1
  mkdir -p "$dir/tokens"
  printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir" >"$dir/softhsm2.conf"
  export SOFTHSM2_CONF="$dir/softhsm2.conf"
  openssl rand -hex 8 >"$dir/pin.txt"
  openssl pkcs8 -topk8 -nocrypt -in "$work/signing/key.pem" -passin "file:$work/signing/pass.txt" -out "$dir/key.p8" &&
    softhsm2-util --init-token --free --label quiv-test --pin "$(cat "$dir/pin.txt")" --so-pin "$(openssl rand -hex 8)" &&
    softhsm2-util --import "$dir/key.p8" --token quiv-test --label quiv-signing --id 01 --pin "$(cat "$dir/pin.txt")"
  local status=$?
  rm -f "$dir/key.p8"
  return $status
}

check_pkcs11_signing() {
  local dir="$work/pkcs11" out="$work/pkcs11/dist"
  if [ ! -r "$SOFTHSM_MODULE" ] || ! command -v softhsm2-util >/dev/null; then
    not_ok "pkcs11: SoftHSM2 missing (softhsm2; run scripts/install-deps.sh)"
    return
  fi
  rm -rf "$dir" && mkdir -p "$dir"
  if ! make_token "$dir" >"$dir/token.log" 2>&1; then
    not_ok "pkcs11: a SoftHSM2 token with the throw-away key (see ${dir#"$root"/}/token.log)"
    return
  fi
  local rel=${dir#"$root"/} srel=${work#"$root"/}/signing
  local -a cases=(
    "QUIV_SIGN_PKCS11_MODULE=$rel/none.so^QUIV_SIGN_CERT=$srel/cert.pem^QUIV_SIGN_KEY=$TOKEN_KEY|QUIV_SIGN_PKCS11_MODULE: file not readable"
    "QUIV_SIGN_PKCS11_MODULE=$SOFTHSM_MODULE^QUIV_SIGN_CERT=$srel/cert.pem^QUIV_SIGN_KEY=$srel/key.pem|with QUIV_SIGN_PKCS11_MODULE the key's PKCS#11 URI wanted"
    "QUIV_SIGN_PKCS11_MODULE=$SOFTHSM_MODULE^QUIV_SIGN_KEY=$TOKEN_KEY|QUIV_SIGN_KEY or QUIV_SIGN_PKCS11_MODULE is set but QUIV_SIGN_CERT is not"
    "QUIV_SIGN_PKCS11_MODULE=$SOFTHSM_MODULE^QUIV_SIGN_CERT=$srel/cert.pem^QUIV_SIGN_KEY=$TOKEN_KEY^QUIV_SIGN_PKCS11_ENGINE=$rel/none.so|QUIV_SIGN_PKCS11_ENGINE: no OpenSSL engine"
  )
  refuses pkcs11 "$dir" "${cases[@]}"
  if ! QUIV_SIGN_PKCS11_MODULE="$SOFTHSM_MODULE" QUIV_SIGN_CERT="$work/signing/cert.pem" QUIV_SIGN_KEY="$TOKEN_KEY" \
    QUIV_SIGN_PASS_FILE="$dir/pin.txt" QUIV_DIST_DIR="$out" QUIV_SKIP_BUILD=1 bash scripts/package.sh >"$dir/package.log" 2>&1; then
    not_ok "pkcs11: package.sh with the key in a SoftHSM2 token (see ${dir#"$root"/}/package.log)"
    return
  fi
  ok "pkcs11: package.sh with the key in a SoftHSM2 token"
  check "pkcs11: PIN never printed" not_printed "$dir/pin.txt" "$dir/package.log"
  mkdir -p "$dir/zip" && unzip -q -o "$out/Quiventhalmor-$version.zip" -d "$dir/zip"
  local file
  for file in "$out/Quiventhalmor-$version-x64.msi" "$out/Quiventhalmor-$version-x86.msi" \
    "$dir/zip/x64/Quiventhalmor.exe" "$dir/zip/x86/Quiventhalmor.exe"; do
    check "pkcs11: osslsigncode verify ${file#"$dir"/}" verifies "$work/signing/cert.pem" "$file"
  done
  check "pkcs11: the Intune package holds the signed MSI" \
    "$PYTHON" -B "$root/packaging/intunewin.py" check "$out/Quiventhalmor-$version-x64.intunewin" "$out/Quiventhalmor-$version-x64.msi"
  unset SOFTHSM2_CONF
}

# Runs package.sh for each case, "word^word^...|message": the words of the form NAME=value
# before any other set the environment, the others are package.sh's arguments. Each gives a
# clear error and keeps the packages already there.
refuses() { # what dir case...
  local what=$1 dir=$2 entry message shown word
  shift 2
  local -a words settings args
  mkdir -p "$dir/kept" && echo kept >"$dir/kept/SHA256SUMS"
  for entry in "$@"; do
    IFS='^' read -r -a words <<<"${entry%%|*}"
    settings=() args=()
    for word in "${words[@]}"; do
      if [ ${#args[@]} -eq 0 ] && [[ $word =~ ^[A-Z0-9_]+= ]]; then settings+=("$word"); else args+=("$word"); fi
    done
    message=${entry#*|} shown=${entry%%|*} shown=${shown//^/ } shown=${shown//${dir#"$root"/}\//}
    shown=${shown//${work#"$root"/}\/signing\//}
    if env "${settings[@]}" QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 bash scripts/package.sh "${args[@]}" \
      >"$dir/bad.log" 2>&1; then
      not_ok "$what: refuses $shown"
    elif grep -qF -- "$message" "$dir/bad.log" && [ "$(cat "$dir/kept/SHA256SUMS")" = kept ]; then
      ok "$what: refuses $shown: \"$message\", nothing lost"
    else
      not_ok "$what: refusal of $shown unclear or lost files (see ${dir#"$root"/}/bad.log)"
    fi
  done
}

# --release refuses what a published build must not lack, and builds with all of it. No public
# time-stamp server can be reached here (no network): the time stamps come from a local one.
check_release_build() {
  local dir="$work/release" srel=${work#"$root"/}/signing
  rm -rf "$dir" && mkdir -p "$dir"
  local signed="QUIV_SIGN_CERT=$srel/cert.pem^QUIV_SIGN_KEY=$srel/key.pem^QUIV_SIGN_PASS_FILE=$srel/pass.txt"
  local urls="QUIV_RELEASE_URL=https://downloads.example.org/q^QUIV_SOURCE_URL=https://example.org/q"
  local stamp="QUIV_SIGN_TIMESTAMP=http://timestamp.example.org"
  local -a cases=(
    "$urls^$stamp^--release|--release: a release is signed"
    "$signed^$urls^--release|--release: a release is time-stamped"
    "$signed^$urls^QUIV_SIGN_TIMESTAMP=ftp://timestamp.example.org^--release|QUIV_SIGN_TIMESTAMP: an http:// or https:// address"
    "$signed^$stamp^QUIV_SOURCE_URL=https://example.org/q^--release|--release: give --release-url URL"
    "$signed^$stamp^QUIV_RELEASE_URL=https://downloads.example.org/q^--release|--release: give --source-url URL"
  )
  refuses release "$dir" "${cases[@]}"
  check_timestamped_release "$dir"
}

# Whether osslsigncode finds a time stamp on the file that verifies against the TSA's certificate.
timestamp_verifies() { # signer-ca tsa-ca file
  osslsigncode verify -CAfile "$1" -TSA-CAfile "$2" -in "$3" >"$work/ts-verify.log" 2>&1 &&
    grep -q '^Timestamp Server Signature verification: ok' "$work/ts-verify.log"
}

# A whole release build: the key in the SoftHSM2 token, both addresses, and a time stamp from
# a time-stamping authority on this machine (packaging/local-tsa.py, openssl ts; no other can
# be reached here). Every signature carries a time stamp that verifies; a server that does not
# answer fails the build with nothing lost.
check_timestamped_release() { # dir
  local dir=$1/stamped tsa_pid port
  if [ ! -f "$work/pkcs11/pin.txt" ]; then
    not_ok "release: time-stamped: no SoftHSM2 token (the pkcs11 rows failed)"
    return
  fi
  mkdir -p "$dir/tsa"
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Quiventhalmor test time stamps" \
    -addext "extendedKeyUsage=critical,timeStamping" -addext "keyUsage=critical,digitalSignature" \
    -keyout "$dir/tsa/tsa.key" -out "$dir/tsa/tsa.pem" 2>"$dir/openssl.log"
  "$PYTHON" -B "$root/packaging/local-tsa.py" "$dir/tsa" >"$dir/tsa/port" 2>"$dir/tsa/server.log" &
  tsa_pid=$!
  poll 10 test -s "$dir/tsa/port" || true
  port=$(cat "$dir/tsa/port")
  export SOFTHSM2_CONF="$work/pkcs11/softhsm2.conf"
  local -a settings=(QUIV_SIGN_PKCS11_MODULE="$SOFTHSM_MODULE" QUIV_SIGN_CERT="$work/signing/cert.pem"
    QUIV_SIGN_KEY="$TOKEN_KEY" QUIV_SIGN_PASS_FILE="$work/pkcs11/pin.txt"
    QUIV_RELEASE_URL=https://downloads.example.org/q QUIV_SOURCE_URL=https://example.org/q)
  if env "${settings[@]}" QUIV_SIGN_TIMESTAMP="http://127.0.0.1:${port:-1}" QUIV_DIST_DIR="$dir/dist" QUIV_SKIP_BUILD=1 \
    bash scripts/package.sh --release >"$dir/package.log" 2>&1; then
    ok "release: package.sh --release, the key in a token, time-stamped by a local RFC 3161 server"
    mkdir -p "$dir/zip" && unzip -q -o "$dir/dist/Quiventhalmor-$version.zip" -d "$dir/zip"
    local file
    for file in "$dir/dist/Quiventhalmor-$version-x64.msi" "$dir/dist/Quiventhalmor-$version-x86.msi" \
      "$dir/zip/x64/Quiventhalmor.exe" "$dir/zip/x86/Quiventhalmor.exe"; do
      check "release: ${file#"$dir"/} signed and time-stamped, both verified" \
        timestamp_verifies "$work/signing/cert.pem" "$dir/tsa/tsa.pem" "$file"
    done
  else
    not_ok "release: package.sh --release with a local time-stamp server (see ${dir#"$root"/}/package.log)"
  fi
  kill "$tsa_pid" 2>/dev/null || true
  wait "$tsa_pid" 2>/dev/null || true
  # The server gone, its port answers nothing: the build fails at the first signature.
  mkdir -p "$dir/kept" && echo kept >"$dir/kept/SHA256SUMS"
  if env "${settings[@]}" QUIV_SIGN_TIMESTAMP="http://127.0.0.1:${port:-1}" QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 \
    bash scripts/package.sh --release >"$dir/unanswered.log" 2>&1; then
    not_ok "release: a time-stamp server that does not answer passes"
  else
    expect_match "release: a time-stamp server that does not answer fails the build, nothing lost" \
      "$(grep -o 'signing [^ ]* failed' "$dir/unanswered.log" | head -n 1) $(cat "$dir/kept/SHA256SUMS")" "^signing .* failed kept$"
  fi
  unset SOFTHSM2_CONF
}

# --- the Intune packages ---------------------------------------------------------------------

# intunewin.py check opens the package as Intune does: the HMAC under MacKey, the decryption,
# the inner ZIP, Detection.xml's digest and size, and MsiInfo against the MSI's own tables.
check_intunewin() {
  local arch file
  for arch in x64 x86; do
    file="$dist/Quiventhalmor-$version-$arch.intunewin"
    if "$PYTHON" -B "$root/packaging/intunewin.py" check "$file" "$(msi_of "$arch")" >"$work/intunewin.log" 2>&1; then
      ok "intunewin: $arch: HMAC, decryption, inner ZIP with the MSI, Detection.xml's digest, size and MsiInfo"
    else
      not_ok "intunewin: $arch: $(cat "$work/intunewin.log")"
    fi
  done
  expect_eq "intunewin: x64 Detection.xml: setup file, product code and version, machine install with a service" \
    "$(unzip -p "$dist/Quiventhalmor-$version-x64.intunewin" IntuneWinPackage/Metadata/Detection.xml | tr -d '\r' |
      sed -n 's/^ *<\(SetupFile\|MsiProductCode\|MsiProductVersion\|MsiExecutionContext\|MsiIncludesServices\)>\(.*\)<.*/\2/p' | paste -sd' ')" \
    "Quiventhalmor-$version-x64.msi $(product_code "$msi_x64") $version System true"
  check_intunewin_catches
}

# Each fault planted in a copy of the x64 package is found.
check_intunewin_catches() {
  local dir="$work/intunewin" name
  rm -rf "$dir" && mkdir -p "$dir/IntuneWinPackage/Contents" "$dir/IntuneWinPackage/Metadata"
  (cd "$dir" && unzip -q -o "$dist/Quiventhalmor-$version-x64.intunewin")
  local content="$dir/IntuneWinPackage/Contents/IntunePackage.intunewin" detection="$dir/IntuneWinPackage/Metadata/Detection.xml"
  cp "$content" "$dir/content" && cp "$detection" "$dir/detection"
  local -a cases=(
    "a flipped byte of the ciphertext|content|HMAC-SHA256"
    "another product code in MsiInfo|detection|MsiInfo/MsiProductCode"
    "the other MSI inside|msi|the inner ZIP's Quiventhalmor-$version-x64.msi is not the MSI"
  )
  local entry kind reason
  for entry in "${cases[@]}"; do
    IFS='|' read -r name kind reason <<<"$entry"
    cp "$dir/content" "$content" && cp "$dir/detection" "$detection"
    case "$kind" in
      content) printf '\x5a' | dd of="$content" bs=1 seek=100 conv=notrunc status=none ;;
      detection) sed -i 's/<MsiProductCode>{[0-9A-F]/<MsiProductCode>{0/' "$detection" ;;
    esac
    rm -f "$dir/planted.intunewin"
    (cd "$dir" && zip -q -X "$dir/planted.intunewin" IntuneWinPackage/Contents/IntunePackage.intunewin \
      IntuneWinPackage/Metadata/Detection.xml)
    # The package checked against the other architecture's MSI under this one's name: as if
    # another MSI were inside.
    local against=$msi_x64
    if [ "$kind" = msi ]; then
      against="$dir/other/${msi_x64##*/}"
      mkdir -p "$dir/other" && cp "$msi_x86" "$against"
    fi
    if "$PYTHON" -B "$root/packaging/intunewin.py" check "$dir/planted.intunewin" "$against" >"$dir/planted.log" 2>&1; then
      not_ok "intunewin: $name passes"
    else
      expect_match "intunewin: $name found" "$(cat "$dir/planted.log")" "$reason"
    fi
  done
}

# --- one version, from project(VERSION) ------------------------------------------------------

# A copy of the tree with project(VERSION 1.0.1.0), built and packaged: the version reaches
# the exes' version resources, the MSIs (ProductVersion, the exe's File.Version), the ZIP, the
# Intune packages, BUILDINFO, the winget manifests and the SPDX document.
check_bumped_version() {
  local v=$BUMPED_VERSION
  if ! ensure_bumped_packages; then
    not_ok "version: packaging a copy of the tree with project(VERSION $v)"
    return
  fi
  local d=$bumped_dist arch msi dir="$work/bumped"
  rm -rf "$dir" && mkdir -p "$dir/zip" && unzip -q "$d/Quiventhalmor-$v.zip" -d "$dir/zip"
  for arch in x64 x86; do
    msi="$d/Quiventhalmor-$v-$arch.msi"
    extract_msi "$msi" "$dir/msi-$arch"
    expect_eq "version $v: $arch exe's version resource (ZIP, MSI), ProductVersion, File.Version" \
      "$(inspect exe-version "$dir/zip/$arch/Quiventhalmor.exe") $(inspect exe-version "$dir/msi-$arch/Quiventhalmor.exe") $(msi_value "$msi" Property ProductVersion 2) $(msi_value "$msi" File QuiventhalmorExe 5)" \
      "$v $v $v $v"
    check "version $v: $arch Intune package holds its MSI, MsiProductVersion $v" \
      "$PYTHON" -B "$root/packaging/intunewin.py" check "$d/Quiventhalmor-$v-$arch.intunewin" "$msi"
  done
  expect_eq "version $v: BUILDINFO, winget PackageVersion (three manifests), SPDX versions of the five packages" \
    "$(head -n 1 "$d/BUILDINFO") $(for f in "$d/winget/$v"/*.yaml; do manifest_query "$f" .PackageVersion; done | paste -sd' ') $(jq -r '[.packages[] | select(.packageFileName) | .versionInfo] | join(" ")' "$d/Quiventhalmor-$v.spdx.json")" \
    "Quiventhalmor $v $v $v $v $v $v $v $v $v"
  # An exe built before the version changed is refused, not packaged with the new version.
  sed -i "s/^project(Quiventhalmor VERSION [0-9.]*/project(Quiventhalmor VERSION 1.0.2.0/" "$d/../CMakeLists.txt"
  if (cd "$d/.." && GIT_CEILING_DIRECTORIES="$BUMPED_DIR" SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) \
    QUIV_SKIP_BUILD=1 QUIV_DIST_DIR="$dir/stale" bash scripts/package.sh) >"$dir/stale.log" 2>&1; then
    not_ok "version: package.sh packages an exe of $v as 1.0.2.0"
  else
    expect_match "version: package.sh refuses an exe that states another version" "$(cat "$dir/stale.log")" \
      "states version $v, CMakeLists.txt 1.0.2.0"
  fi
  sed -i "s/^project(Quiventhalmor VERSION [0-9.]*/project(Quiventhalmor VERSION $v/" "$d/../CMakeLists.txt"
}

# --- reproducible packages: codes and times follow from the commit ------------------------

summary_field() { # msi id
  TZ=UTC msiinfo export "$1" _SummaryInformation | tr -d '\r' | awk -F'\t' -v id="$2" 'NR > 3 && $1 == id { print $2 }'
}

check_reproducible_ids() {
  local epoch arch msi when zipwhen
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  check "BUILDINFO: commit and SOURCE_DATE_EPOCH" grep -q '^commit: [0-9a-f]\{40\}' "$dist/BUILDINFO"
  when=$(TZ=UTC date -d "@${epoch:-0}" '+%Y/%m/%d %H:%M:%S')
  for arch in x64 x86; do
    msi=$(msi_of "$arch")
    extract_msi "$msi" "$work/ids-$arch"
    expect_eq "$arch msi: product code from version and architecture" \
      "$(product_code "$msi")" "{$(quiv_product_code "$version" "$arch")}"
    expect_eq "$arch msi: package code from version, architecture, exe, notices and package source" \
      "$(summary_field "$msi" 9)" \
      "{$(quiv_package_code "$version" "$arch" "$work/ids-$arch/Quiventhalmor.exe" "$work/zip/THIRD-PARTY-NOTICES.txt")}"
    expect_eq "$arch msi: created and saved at SOURCE_DATE_EPOCH" \
      "$(summary_field "$msi" 12)|$(summary_field "$msi" 13)" "$when|$when"
  done
  # DOS times count in 2 s steps; zip rounds an odd second up.
  zipwhen=$(TZ=UTC date -d "@$(((${epoch:-0} + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
  expect_eq "zip: entries in order, mode 0644, at SOURCE_DATE_EPOCH" \
    "$(unzip -Z -T "$zipfile" | awk '$1 ~ /^-/ { print $1, $(NF - 1), $NF }' | paste -sd'|')" \
    "-rw-r--r-- $zipwhen INSTALL.txt|-rw-r--r-- $zipwhen LICENSE.txt|-rw-r--r-- $zipwhen THIRD-PARTY-NOTICES.txt|-rw-r--r-- $zipwhen x64/Quiventhalmor.exe|-rw-r--r-- $zipwhen x86/Quiventhalmor.exe"
}

# BUILDINFO names a commit and a time stamp: the stamp is that commit's time, which a rebuild
# from the commit takes; and package.sh refuses a stamp that is not.
check_buildinfo_epoch() {
  local commit epoch
  commit=$(sed -n 's/^commit: \([0-9a-f]\{40\}\).*/\1/p' "$dist/BUILDINFO")
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  expect_eq "BUILDINFO: SOURCE_DATE_EPOCH is the commit time of the commit it names" \
    "$epoch" "$(git show -s --format=%ct "${commit:-none}" 2>&1)"
  local dir="$work/epoch"
  mkdir -p "$dir/kept" && echo kept >"$dir/kept/SHA256SUMS"
  if SOURCE_DATE_EPOCH=$((epoch - 3600)) QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 bash scripts/package.sh \
    >"$dir/bad.log" 2>&1; then
    not_ok "BUILDINFO: package.sh refuses a SOURCE_DATE_EPOCH that is not the commit's time"
  else
    expect_match "BUILDINFO: package.sh refuses a SOURCE_DATE_EPOCH that is not the commit's time, nothing lost" \
      "$(cat "$dir/bad.log") $(cat "$dir/kept/SHA256SUMS")" "is not the time of the commit built.* kept$"
  fi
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

ensure_packages
section "packages $version in ${dist#"$root"/}"
check_msi_tables x64 "$msi_x64"
check_msi_tables x86 "$msi_x86"
check_msi_event_log x64 "$msi_x64"
check_msi_event_log x86 "$msi_x86"
check "msi: the two architectures are two products" \
  test "$(product_code "$msi_x64")" != "$(product_code "$msi_x86")"
check_zip
check_sums
check_reproducible_ids
check_buildinfo_epoch
section "Intune packages"
check_intunewin
section "licence and notices, winget manifests, SPDX document"
check_license
check_winget
check_spdx
check_release_urls
section "version $BUMPED_VERSION from project(VERSION)"
check_bumped_version
section "signing"
check_signing
check_signature_only_difference
check_pkcs11_signing
check_release_build
finish "package files"
