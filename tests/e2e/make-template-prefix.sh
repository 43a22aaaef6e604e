#!/usr/bin/env bash
# Makes the Wine prefix that every Wine test copies, the end-to-end scripts and the storm of
# both builds alike: one win64 prefix runs the x64 and the x86 exe, so one `wineboot -i`
# serves the whole test run. A template is taken again only when the Wine it was made with
# is the Wine installed now (its packages and versions, wine32 among them, in a stamp beside
# it), so a prefix from an older Wine, or from before wine32 was there, never gets in;
# scripts/test-all.sh removes it first, so each full run makes it anew. The two builds'
# tests may run at once: a lock lets one make it while the other waits and then takes it.
set -euo pipefail

: "${QUIV_E2E_TEMPLATE:?}"
# shellcheck source=scripts/lib/wine.sh
source "$(dirname "$0")/../../scripts/lib/wine.sh"
wine_env "$QUIV_E2E_TEMPLATE"

wine_need_tools wine wineserver Xvfb xdotool perl flock || die "the tools the Wine tests need"

# What the prefix depends on: the Wine packages and their versions.
wine_stamp() {
  wine --version
  dpkg-query -W -f '${Package} ${Version}\n' wine wine32 wine64 libwine 2>/dev/null || true
}

mkdir -p "$(dirname "$WINEPREFIX")"
# The tests of this stage are those whose folders are newer than the mark.
if [ -n "${QUIV_E2E_STAGE_MARK:-}" ]; then
  mkdir -p "$(dirname "$QUIV_E2E_STAGE_MARK")"
  touch "$QUIV_E2E_STAGE_MARK"
fi
exec 9>"$WINEPREFIX.lock"
flock -w 170 9 || die "another run held $WINEPREFIX.lock for 170 s"
started=$SECONDS
stamp=$(wine_stamp)
if [ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$WINEPREFIX.stamp" 2>/dev/null)" == "$stamp" ]; then
  ok "prefix made earlier with this Wine: $WINEPREFIX"
else
  rm -f "$WINEPREFIX.stamp"
  wine_prefix_new "$WINEPREFIX.log" || die "the template prefix"
  printf '%s\n' "$stamp" >"$WINEPREFIX.stamp"
  ok "prefix ready in $((SECONDS - started)) s: $WINEPREFIX"
fi
finish
