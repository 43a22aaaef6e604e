#!/usr/bin/env bash
# Tests the files of the release packages in dist/ (scripts/package.sh makes them when they
# are missing): their tables, the ZIP, SHA256SUMS, the codes and times that follow from the
# commit, the licence, the winget manifests and the SPDX document (against the published
# schemas in packaging/schemas/ and the built packages), and signing with a throw-away
# certificate, whose signature is the only difference.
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
    "Installed OR NOT INSTALLDIR OR INSTALLDIR ~= QuivAllowedDir OR INSTALLDIR ~= QuivAllowedDirBare|INSTALLDIR is [INSTALLDIR]: this package installs Quiventhalmor only into [QuivAllowedDir]"
  # Name, DisplayName, own process, auto start, normal errors, no group, no dependencies,
  # LocalSystem, no password, no arguments: the exe's own registration.
  expect_eq "$arch msi: ServiceInstall row" \
    "$(msiinfo export "$msi" ServiceInstall | tr -d '\r' |
      awk -F'\t' -v OFS='|' 'NR > 3 { print $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 }')" \
    "$SERVICE|$SERVICE|16|2|1|||LocalSystem||"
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
    "INSTALL.txt LICENSE.txt x64/Quiventhalmor.exe x86/Quiventhalmor.exe"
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
    "Quiventhalmor-$version-x64.msi Quiventhalmor-$version-x86.msi Quiventhalmor-$version.spdx.json Quiventhalmor-$version.zip"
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
    if env "${settings[@]}" QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 bash scripts/package.sh >"$dir/bad.log" 2>&1; then
      not_ok "signing: refuses $shown"
    elif grep -qF "$message" "$dir/bad.log" && [ "$(cat "$dir/kept/SHA256SUMS")" = kept ]; then
      ok "signing: refuses $shown: \"$message\", nothing lost"
    else
      not_ok "signing: refusal of $shown unclear or lost files (see $dir/bad.log)"
    fi
  done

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
  local arch
  check "zip: LICENSE.txt is LICENSE with Windows line ends" is_shipped_license "$work/zip/LICENSE.txt"
  for arch in x64 x86; do
    expect_eq "$arch msi: File table: LICENSE.txt in its component, installed beside the exe" \
      "$(msiinfo export "$(msi_of "$arch")" File | tr -d '\r' | awk -F'\t' 'NR > 3 && $3 == "LICENSE.txt" { print $2 }' |
        while read -r component; do msi_value "$(msi_of "$arch")" Component "$component" 3; done)" INSTALLDIR
    check "$arch msi: its LICENSE.txt is LICENSE with Windows line ends" \
      is_shipped_license "$(find "$work/extract-$arch/files" -name LICENSE.txt)"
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
    check "winget: $name valid against the $kind 1.28.0 schema (errors: ${work#"$root"/}/validate.log)" \
      valid "$SCHEMAS/winget-1.28.0/manifest.$kind.1.28.0.json" "$folder/$name"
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
  expect_eq "winget: wix, per machine, elevated, silent /qn /norestart, success 1641 and 3010 besides 0" \
    "$(manifest_query "$installer" '[.InstallerType, .Scope, .ElevationRequirement, .InstallerSwitches.Silent,
      (.InstallerSuccessCodes | map(tostring) | join(" "))] | join("|")')" \
    "wix|machine|elevationRequired|/qn /norestart|1641 3010"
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
  expect_eq "spdx: describes both MSIs and the ZIP" \
    "$(jq -r '(.packages | map({(.SPDXID): .packageFileName}) | add) as $names | .relationships[] |
      select(.spdxElementId == "SPDXRef-DOCUMENT" and .relationshipType == "DESCRIBES") | $names[.relatedSpdxElement]' \
      "$spdx" | LC_ALL=C sort | paste -sd' ')" \
    "Quiventhalmor-$version-x64.msi Quiventhalmor-$version-x86.msi Quiventhalmor-$version.zip"
  jq -r '.packages[] | select(.packageFileName) | "\(.checksums[] | select(.algorithm == "SHA256") | .checksumValue)  \(.packageFileName)"' \
    "$spdx" >"$work/spdx-packages.sums"
  check "spdx: each package has the SHA-256 it states" sums_hold "$dist" "$work/spdx-packages.sums"
  jq -r '.files[] | "\(.checksums[] | select(.algorithm == "SHA256") | .checksumValue)  \(.fileName)"' \
    "$spdx" >"$work/spdx-files.sums"
  expect_eq "spdx: the files: both exes and the licence" "$(awk '{ print $2 }' "$work/spdx-files.sums" | paste -sd' ')" \
    "./LICENSE.txt ./x64/Quiventhalmor.exe ./x86/Quiventhalmor.exe"
  check "spdx: each file has the SHA-256 it states, in the ZIP" sums_hold "$work/zip" "$work/spdx-files.sums"
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH: \([0-9][0-9]*\) .*/\1/p' "$dist/BUILDINFO")
  expect_eq "spdx: source is BUILDINFO's commit, created at SOURCE_DATE_EPOCH" \
    "$(jq -r '(.packages[] | select(.SPDXID == "SPDXRef-source") | .versionInfo) + " " + .creationInfo.created' "$spdx")" \
    "$(sed -n 's/^commit: //p' "$dist/BUILDINFO") $(TZ=UTC date -d "@${epoch:-0}" '+%Y-%m-%dT%H:%M:%SZ')"
  check_spdx_linked "$spdx"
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
  else
    not_ok "urls: package.sh with them (see ${dir#"$root"/}/given/package.log)"
  fi
  # The arguments, separated by ";", then the message.
  local entry message shown
  local -a args cases=(
    "--release-url;http://downloads.example.org/q|--release-url: an https:// address wanted"
    "--release-url;https://example.org/a b|--release-url: an https:// address wanted"
    "--source-url|--source-url needs a URL"
    "--release|unknown argument '--release'"
  )
  for entry in "${cases[@]}"; do
    message=${entry#*|} shown=${entry%%|*} shown=${shown//;/ }
    mkdir -p "$dir/kept" && echo kept >"$dir/kept/SHA256SUMS"
    IFS=';' read -r -a args <<<"${entry%%|*}"
    if QUIV_DIST_DIR="$dir/kept" QUIV_SKIP_BUILD=1 bash scripts/package.sh "${args[@]}" >"$dir/bad.log" 2>&1; then
      not_ok "urls: refuses $shown"
    elif grep -qF -- "$message" "$dir/bad.log" && [ "$(cat "$dir/kept/SHA256SUMS")" = kept ]; then
      ok "urls: refuses $shown: \"$message\", nothing lost"
    else
      not_ok "urls: refusal of $shown unclear or lost files (see ${dir#"$root"/}/bad.log)"
    fi
  done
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
    expect_eq "$arch msi: package code from version, architecture, exe and package source" \
      "$(summary_field "$msi" 9)" "{$(quiv_package_code "$version" "$arch" "$work/ids-$arch/Quiventhalmor.exe")}"
    expect_eq "$arch msi: created and saved at SOURCE_DATE_EPOCH" \
      "$(summary_field "$msi" 12)|$(summary_field "$msi" 13)" "$when|$when"
  done
  # DOS times count in 2 s steps; zip rounds an odd second up.
  zipwhen=$(TZ=UTC date -d "@$(((${epoch:-0} + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
  expect_eq "zip: entries in order, mode 0644, at SOURCE_DATE_EPOCH" \
    "$(unzip -Z -T "$zipfile" | awk '$1 ~ /^-/ { print $1, $(NF - 1), $NF }' | paste -sd'|')" \
    "-rw-r--r-- $zipwhen INSTALL.txt|-rw-r--r-- $zipwhen LICENSE.txt|-rw-r--r-- $zipwhen x64/Quiventhalmor.exe|-rw-r--r-- $zipwhen x86/Quiventhalmor.exe"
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
section "licence, winget manifests, SPDX document"
check_license
check_winget
check_spdx
check_release_urls
section "signing"
check_signing
check_signature_only_difference
finish "package files"
