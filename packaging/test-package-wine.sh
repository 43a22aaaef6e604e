#!/usr/bin/env bash
# Tests the release packages in dist/ under Wine (scripts/package.sh makes them when they
# are missing): installation, the service against the exe's own registration, a reinstall
# into another folder refused, repeat, upgrade, downgrade, cross-grade and removal, for x64
# and x86. Prints one line per check;
# exits non-zero when any check failed. The packages' files: packaging/test-package-files.sh;
# both: packaging/test-packages.sh.
#
# Settings: QUIV_DIST_DIR (default dist).
set -euo pipefail
# What the caller wanted to see of Wine's complaints: the suite's wine-stderr.log holds them.
wine_debug="${WINEDEBUG:-fixme-all}"
# shellcheck source=packaging/packages.sh
source "$(dirname "$0")/packages.sh"

wine_env "$root/build/packaging/prefix"
wine_test_zone
export WINEDEBUG="$wine_debug"
SESSION_LOG="$work/session.log"
# This run's starts that Wine failed and wine_launch made again, counted at the end.
WINE_RESTARTS="$work/wine-restarts.log"
rm -f "$WINE_RESTARTS"

trap 'wine_session_stop || true' EXIT

# Runs a Wine program with a time limit, its output into a file (never a pipe: the session's
# system processes would hold a pipe open), and gives back its exit code. Exit codes reach
# the shell only in their low byte: msiexec's 1605 arrives as 69, 1603 as 67.
wine_run() { # seconds outfile program args...
  local seconds=$1 outfile=$2
  shift 2
  wine_launch --timeout "$seconds" "$@" >"$outfile" 2>>"$work/wine-stderr.log" </dev/null
}

# Wine maps the Unix root to drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# expect_msiexec NAME WANTED /i|/x PACKAGE [PROPERTY=VALUE...]: runs msiexec quietly with a
# verbose log and checks its exit code (low byte). PACKAGE is a Unix path or a {product code}.
expect_msiexec() {
  local name=$1 wanted=$2 action=$3 package=$4 rc
  shift 4
  local log="$work/msiexec-$((++msiexec_count)).log"
  [[ $package == /* ]] && package=$(winpath "$package")
  rc=0
  wine_run 180 "$log.out" msiexec "$action" "$package" "$@" /qn /l*v "$(winpath "$log")" || rc=$?
  if [ "$rc" = "$wanted" ]; then
    ok "$name (exit code $rc)"
  else
    not_ok "$name: exit code $rc, wanted $wanted (log: ${log#"$root"/})"
  fi
}
msiexec_count=0

# The return value msiexec's verbose log gives the last run of the action (1 done, 0 not
# run, 3 failed), "none" when it never started.
action_result() { # log action
  tr -d '\r' <"$1" | sed -n "s/^Action ended [0-9:]*: $2\. Return value \([0-9]*\)\.$/\1/p" |
    tail -n 1 | grep . || echo none
}

# "TYPE DATA" of one field in a file of reg_values lines, "absent" if it has none.
field_of() { # file name
  awk -F'|' -v n="$2" '$1 == n { print $2; found = 1 } END { if (!found) print "absent" }' "$1"
}
# The data alone, empty for an empty value and for none.
data_of() { # file name
  field_of "$1" "$2" | sed -E 's/^absent$//; s/^REG_[A-Z_]+ ?//'
}

# StartServices and sc start return while the service is START_PENDING.
wait_for_state() { poll 60 service_is "$1"; }

# The entry of a 32-bit package lies in the 32-bit view, as on Windows. A reg call that
# fails is neither installed nor not installed: both checks fail on it.
installed() {
  [ "$(reg_key "$UNINSTALL_KEY\\$1" 64)" = present ] || [ "$(reg_key "$UNINSTALL_KEY\\$1" 32)" = present ]
}
not_installed() {
  [ "$(reg_key "$UNINSTALL_KEY\\$1" 64)" = absent ] && [ "$(reg_key "$UNINSTALL_KEY\\$1" 32)" = absent ]
}
service_gone() { [ "$(reg_key "$SERVICE_KEY" 64)" = absent ]; }
sc_finds_nothing() { ! wine_run 60 "$work/sc.out" sc query "$SERVICE"; }
nothing_left() { service_gone && not_installed "$1" && no_event_sources; }

# "source|Name|TYPE DATA" for each value of the two event sources' keys; nothing for a key
# that is not there, an error line for a reg call that failed. The lines are the answer, not
# the status: a key that is missing is what the checks that read them look for.
event_source_values() {
  local source
  for source in "${EVENT_SOURCES[@]}"; do
    { reg_values "HKLM\\$EVENTLOG_KEY\\$source" 64 || true; } | sed "s/^/$source|/"
  done
}
no_event_sources() { [ -z "$(event_source_values)" ]; }
# "TYPE DATA" of one value in a file of event_source_values lines, "absent" if it has none.
source_field() { # file source name
  awk -F'|' -v s="$2" -v n="$3" '$1 == s && $2 == n { print $3; found = 1 }
    END { if (!found) print "absent" }' "$1"
}

can_run_32bit() {
  local rc=0
  wine_run 60 "$work/probe.out" 'C:\windows\syswow64\cmd.exe' /c exit 3 || rc=$?
  [ "$rc" -eq 3 ]
}

# The registration the exe makes itself, from the folder the package installs into.
reference_registration() { # arch windir unixdir
  local arch=$1 windir=$2 unixdir=$3
  local rc=0
  mkdir -p "$unixdir" && cp "$work/extract-$arch/Quiventhalmor.exe" "$unixdir/"
  wine_run 60 "$work/ref-install.out" "$windir\\Quiventhalmor.exe" /install /silent || rc=$?
  expect_eq "$arch exe: /install /silent exit code" "$rc" 0
  # What the key holds, or the error, is what the comparisons after the package's run read.
  reg_values "$SERVICE_KEY" 64 >"$work/ref-$arch.values" || true
  event_source_values >"$work/ref-$arch.sources"
  rc=0
  wine_run 60 "$work/ref-uninstall.out" "$windir\\Quiventhalmor.exe" /uninstall /silent || rc=$?
  expect_eq "$arch exe: /uninstall /silent exit code" "$rc" 0
  rm -rf "$unixdir"
  check "$arch exe: service gone after /uninstall" service_gone
  check "$arch exe: event sources gone after /uninstall" no_event_sources
}

compare_registration() { # arch windir
  local arch=$1 windir=$2 field
  local ref="$work/ref-$arch.values" got="$work/msi-$arch.values"
  if ! reg_values "$SERVICE_KEY" 64 >"$got"; then
    not_ok "$arch msi: service key missing or unreadable: $(cat "$got")"
    return
  fi
  for field in DisplayName Type Start ErrorControl ObjectName; do
    expect_eq "$arch msi: $field as the exe registers it" "$(field_of "$got" "$field")" \
      "$(field_of "$ref" "$field")"
  done
  expect_eq "$arch msi: no DependOnService, as the exe" \
    "$(field_of "$got" DependOnService)|$(field_of "$ref" DependOnService)" "absent|absent"
  # The exe writes an empty group, Windows Installer none: both mean no group.
  expect_eq "$arch msi: no group, as the exe" "$(data_of "$got" Group)|$(data_of "$ref" Group)" "|"
  local quoted="\"$windir\\Quiventhalmor.exe\""
  expect_eq "$arch exe: ImagePath quoted" "$(field_of "$ref" ImagePath)" "REG_SZ $quoted"
  # Windows Installer writes the key file's path in quotes, as the exe does; Wine's msi
  # leaves them out. What Wine writes is asserted, so that a change on either side shows.
  expect_eq "$arch msi: ImagePath the same path (Wine's msi: without the quotes)" \
    "$(field_of "$got" ImagePath)" "REG_SZ ${quoted//\"/}"
}

# The description and the two event sources the package writes, against the exe's.
compare_event_log() { # arch windir
  local arch=$1 windir=$2 source name
  local ref="$work/ref-$arch.sources" got="$work/msi-$arch.sources"
  event_source_values >"$got"
  expect_eq "$arch exe: service description" "$(field_of "$work/ref-$arch.values" Description)" \
    "REG_SZ $DESCRIPTION"
  expect_eq "$arch msi: Description as the exe registers it" \
    "$(field_of "$work/msi-$arch.values" Description)" "$(field_of "$work/ref-$arch.values" Description)"
  for source in "${EVENT_SOURCES[@]}"; do
    expect_eq "$arch exe: $source message file" "$(source_field "$ref" "$source" EventMessageFile)" \
      "REG_EXPAND_SZ $windir\\Quiventhalmor.exe"
    for name in EventMessageFile TypesSupported; do
      expect_eq "$arch msi: $source $name as the exe registers it" \
        "$(source_field "$got" "$source" "$name")" "$(source_field "$ref" "$source" "$name")"
    done
  done
  check "$arch msi: no other event source value than the exe's" cmp -s "$ref" "$got"
}

clear_active_hours() {
  local name
  for name in ActiveHoursStart ActiveHoursEnd; do
    # A value that is not there is cleared already.
    wine_run 60 "$work/reg-delete.out" reg delete "$SETTINGS_KEY" /v "$name" /f /reg:64 || true
  done
}

check_active_hours() { # arch hour_before_install
  local arch=$1 h0=$2 start end h1
  # Not written in time shows in the check below.
  poll 40 hours_written || true
  start=$(reg_value "$SETTINGS_KEY" ActiveHoursStart 64) || true
  end=$(reg_value "$SETTINGS_KEY" ActiveHoursEnd 64) || true
  h1=$((10#$(date +%H)))
  # The hour may turn between install and reading; either side of it is right.
  if hours_hold "$h0" "$h1"; then
    ok "$arch msi: active hours $((${start#REG_DWORD })) to $((${end#REG_DWORD })) at local hour $h1"
  else
    not_ok "$arch msi: active hours start [$start] end [$end] at local hour $h0/$h1"
  fi
}

# Installs a package of the product already installed. Windows Installer only opens
# maintenance then and leaves the service alone. Wine's msi runs the whole installation
# again, and its StopServices does not wait for the stop: a StartServices that comes while
# the old process is still stopping fails the installation (1627) or leaves the service
# stopped, by chance. With the service stopped first, Wine's answer is certain.
repeat_install() { # arch name wanted msi
  local arch=$1
  # Whether it stopped is the check that follows.
  wine_run 60 "$work/sc-stop.out" sc stop "$SERVICE" || true
  check "$arch msi: sc stop before the repeat" wait_for_state STOPPED
  expect_msiexec "$2" "$3" /i "$4"
  # Read by the comparison that follows, the error line too.
  reg_values "$SERVICE_KEY" 64 >"$work/again-$arch.values" || true
  check "$arch msi: registration unchanged" cmp -s "$work/msi-$arch.values" "$work/again-$arch.values"
  check "$arch msi: service RUNNING again" wait_for_state RUNNING
}

# INSTALLDIR set to a folder others may change: the launch condition refuses before anything
# is installed, naming the property and the one folder allowed; the allowed folder given by
# hand, without its backslash and in other letters, installs as the default does.
installdir_suite() { # arch msi windir unixdir
  local arch=$1 msi=$2 windir=$3 unixdir=$4 code log
  code=$(product_code "$msi")
  local open="$WINEPREFIX/drive_c/loc/msi-$arch"
  mkdir -p "$open"
  chmod 0777 "$open"
  expect_msiexec "$arch msi: INSTALLDIR=C:\\loc\\msi-$arch\\ (a folder anyone may change) refused (1603)" \
    $((1603 & 255)) /i "$msi" "INSTALLDIR=C:\\loc\\msi-$arch\\"
  # Windows writes the condition's message into the log ("INSTALLDIR is C:\loc\msi-x64\: this
  # package installs Quiventhalmor only into C:\Program Files\Quiventhalmor\, ..."; the files
  # test checks the text). Wine 8 writes no message for a launch condition, only the action's
  # end, with 0 where Windows gives 3.
  expect_eq "$arch msi: refused by LaunchConditions (Wine: 0)" \
    "$(action_result "$work/msiexec-$msiexec_count.log" LaunchConditions)" 0
  check "$arch msi: refused: no service" service_gone
  check "$arch msi: refused: not installed" not_installed "$code"
  check "$arch msi: refused: no event sources" no_event_sources
  check "$arch msi: refused: no file in the folder" test -z "$(ls -A "$open")"
  check "$arch msi: refused: no file in Program Files" test ! -e "$unixdir"
  local given
  given=${windir,}
  expect_msiexec "$arch msi: INSTALLDIR=$given, the allowed folder, another letter case, no backslash" 0 /i "$msi" \
    "INSTALLDIR=$given"
  check "$arch msi: installed into $windir" test -f "$unixdir/Quiventhalmor.exe"
  expect_msiexec "$arch msi: and removed" 0 /x "$msi"
  check "$arch msi: nothing left" nothing_left "$code"
}

# Over the installed product: a reinstall that names another INSTALLDIR on the command line
# is refused by the launch condition as a first install is (Windows Installer would install
# the files anew into that folder and point the service and the event sources at it), and
# nothing is copied there or changed; a reinstall that names none repairs as before.
reinstall_suite() { # arch msi windir unixdir
  local arch=$1 msi=$2 windir=$3 unixdir=$4 code loose="$WINEPREFIX/drive_c/loose"
  code=$(product_code "$msi")
  rm -rf "$loose" && mkdir -p "$loose" && chmod 0777 "$loose"
  reg_values "$SERVICE_KEY" 64 >"$work/before-reinstall-$arch.values" || true
  event_source_values >"$work/before-reinstall-$arch.sources"
  expect_msiexec "$arch msi: REINSTALL=ALL REINSTALLMODE=vamus INSTALLDIR=C:\\loose\\ over the installed product refused (1603)" \
    $((1603 & 255)) /i "$msi" REINSTALL=ALL REINSTALLMODE=vamus "INSTALLDIR=C:\\loose\\"
  expect_eq "$arch msi: reinstall refused by LaunchConditions (Wine: 0)" \
    "$(action_result "$work/msiexec-$msiexec_count.log" LaunchConditions)" 0
  check "$arch msi: reinstall refused: nothing copied into C:\\loose" test -z "$(ls -A "$loose")"
  check "$arch msi: reinstall refused: still installed" installed "$code"
  check "$arch msi: reinstall refused: the exe where it was" cmp -s "$unixdir/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  reg_values "$SERVICE_KEY" 64 >"$work/after-reinstall-$arch.values" || true
  check "$arch msi: reinstall refused: the service's entry unchanged" \
    cmp -s "$work/before-reinstall-$arch.values" "$work/after-reinstall-$arch.values"
  check "$arch msi: reinstall refused: the event sources unchanged" \
    cmp -s "$work/before-reinstall-$arch.sources" <(event_source_values)
  check "$arch msi: reinstall refused: service still RUNNING" wait_for_state RUNNING
  # Stopped first, for the reason repeat_install gives.
  wine_run 60 "$work/sc-stop.out" sc stop "$SERVICE" || true
  check "$arch msi: sc stop before the repair" wait_for_state STOPPED
  expect_msiexec "$arch msi: REINSTALL=ALL REINSTALLMODE=vamus without INSTALLDIR repairs" 0 /i "$msi" \
    REINSTALL=ALL REINSTALLMODE=vamus
  check "$arch msi: repaired: the exe where it was" cmp -s "$unixdir/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  check "$arch msi: repaired: service RUNNING again" wait_for_state RUNNING
  rm -rf "$loose"
}

wine_suite() { # arch msi windir unixdir
  local arch=$1 msi=$2 windir=$3 unixdir=$4 code h0
  code=$(product_code "$msi")
  reference_registration "$arch" "$windir" "$unixdir"
  installdir_suite "$arch" "$msi" "$windir" "$unixdir"

  clear_active_hours
  h0=$((10#$(date +%H)))
  expect_msiexec "$arch msi: msiexec /i /qn" 0 /i "$msi"
  # Wine's msi runs the failure actions' custom action (its service manager takes the sc
  # call and keeps nothing) and has no MsiConfigureServices: 0 is "not run".
  local install_log="$work/msiexec-$msiexec_count.log"
  expect_eq "$arch msi: the failure actions' custom action at install (1: done)" \
    "$(action_result "$install_log" QuivSetFailureActions)" 1
  expect_eq "$arch msi: MsiConfigureServices at install (Wine: 0, not run)" \
    "$(action_result "$install_log" MsiConfigureServices)" 0
  compare_registration "$arch" "$windir"
  compare_event_log "$arch" "$windir"
  check "$arch msi: service RUNNING" wait_for_state RUNNING
  # Wine's msi writes ImagePath without quotes: /status names it, and weighs it as nothing.
  wine_run 60 "$work/status-$arch.json" "$windir\\Quiventhalmor.exe" /status /json || true
  expect_eq "$arch msi: /status on the unquoted ImagePath" \
    "$(jq -r '[.findings[] | select(.code == "image-path-unquoted") | .weight] | join(",")' \
      "$work/status-$arch.json" 2>&1)" none
  check_active_hours "$arch" "$h0"
  check "$arch msi: exe installed into $windir" \
    cmp -s "$unixdir/Quiventhalmor.exe" "$work/extract-$arch/Quiventhalmor.exe"
  check "$arch msi: LICENSE.txt installed beside the exe" \
    cmp -s "$unixdir/LICENSE.txt" <(sed 's/\r*$/\r/' LICENSE)
  check "$arch msi: THIRD-PARTY-NOTICES.txt installed beside the exe" \
    cmp -s "$unixdir/THIRD-PARTY-NOTICES.txt" "$(find "$work/extract-$arch/files" -name THIRD-PARTY-NOTICES.txt)"
  local arp="$UNINSTALL_KEY\\$code" view=64
  [ "$arch" = x86 ] && view=32
  expect_eq "$arch msi: Add/Remove Programs entry ($view-bit view)" \
    "$(reg_value "$arp" DisplayName $view)|$(reg_value "$arp" Publisher $view)|$(reg_value "$arp" DisplayVersion $view)" \
    "REG_SZ Quiventhalmor|REG_SZ Quiventhalmor|REG_SZ $version"
  check "$arch msi: product icon published" \
    cmp -s "$WINEPREFIX/drive_c/windows/Installer/$code/Quiventhalmor.ico" assets/Quiventhalmor.ico

  reinstall_suite "$arch" "$msi" "$windir" "$unixdir"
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
  expect_eq "$arch msi: the failure actions' custom action at removal" \
    "$(action_result "$work/msiexec-$msiexec_count.log" QuivSetFailureActions)" none
  check "$arch msi: no service after removal" service_gone
  check "$arch msi: no event sources after removal" no_event_sources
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
  expect_msiexec "upgrade: install $BUMPED_VERSION over it" 0 /i "$newer"
  check "upgrade: $version removed" not_installed "$old_code"
  check "upgrade: $BUMPED_VERSION registered" installed "$new_code"
  check "upgrade: service RUNNING after the upgrade" wait_for_state RUNNING
  expect_msiexec "upgrade: $version over $BUMPED_VERSION refused (1603)" $((1603 & 255)) /i "$msi_x64"
  check "upgrade: $BUMPED_VERSION still registered" installed "$new_code"
  check "upgrade: service still RUNNING" wait_for_state RUNNING
  expect_msiexec "upgrade: remove $BUMPED_VERSION" 0 /x "$new_code"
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
  expect_eq "crossgrade: service runs the x64 exe" "$(reg_value "$SERVICE_KEY" ImagePath 64)" \
    'REG_SZ C:\Program Files\Quiventhalmor\Quiventhalmor.exe'
  expect_eq "crossgrade: event source's messages in the x64 exe" \
    "$(reg_value "HKLM\\$EVENTLOG_KEY\\$SERVICE" EventMessageFile 64)" \
    'REG_EXPAND_SZ C:\Program Files\Quiventhalmor\Quiventhalmor.exe'
  check "crossgrade: service RUNNING" wait_for_state RUNNING
  expect_msiexec "crossgrade: remove x64" 0 /x "$code64"
  check "crossgrade: nothing left" nothing_left "$code64"
}

test_under_wine() {
  section "Wine: $(wine --version)"
  local t=$SECONDS pf="$WINEPREFIX/drive_c/Program Files" arch
  for arch in x64 x86; do
    extract_msi "$(msi_of "$arch")" "$work/extract-$arch" || {
      not_ok "$arch msi: the exe inside it"
      return
    }
  done
  rm -f "$work/wine-stderr.log"
  make_prefix "$work/wineboot.log"
  # Services live only as long as the session.
  start_session
  ok "wine: fresh prefix ${WINEPREFIX#"$root"/}"
  log "prefix made in $((SECONDS - t)) s"
  t=$SECONDS
  wine_suite x64 "$msi_x64" 'C:\Program Files\Quiventhalmor' "$pf/Quiventhalmor"
  log "x64 under Wine: $((SECONDS - t)) s"

  section "Wine: upgrade to a newer version, downgrade refused"
  t=$SECONDS
  # The newer version as a release of it is built: the tree with another project(VERSION).
  if ensure_bumped_packages; then
    upgrade_suite "$bumped_dist/Quiventhalmor-$BUMPED_VERSION-x64.msi"
  else
    not_ok "upgrade: packaging version $BUMPED_VERSION"
  fi
  log "upgrade under Wine: $((SECONDS - t)) s"

  section "Wine: x86"
  # The x86 package is as much a product as the x64 one: a Wine without wine32 cannot test
  # it, and that is a failure, not a pass.
  if ! can_run_32bit; then
    not_ok "x86: this Wine cannot run 32-bit programs (wine32:i386 missing? scripts/install-deps.sh installs it)"
    return
  fi
  t=$SECONDS
  wine_suite x86 "$msi_x86" 'C:\Program Files (x86)\Quiventhalmor' "$pf (x86)/Quiventhalmor"
  crossgrade_suite
  log "x86 and crossgrade under Wine: $((SECONDS - t)) s"
}

ensure_packages
test_under_wine
touch "$WINE_RESTARTS"
log "Wine start failures: $(wc -l <"$WINE_RESTARTS")"
finish "packages under Wine"
