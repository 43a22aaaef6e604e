#!/usr/bin/env bash
# Makes the Wine prefix that every end-to-end script of this build copies: one
# `wineboot -i` per test run instead of one per script. It is made anew each run, so a
# prefix left from an older Wine, or from before wine32 was there, never gets in.
set -euo pipefail

: "${QUIV_E2E_TEMPLATE:?}"
export WINEPREFIX="$QUIV_E2E_TEMPLATE"
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
unset DISPLAY

for tool in wine wineserver Xvfb xdotool perl; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing; scripts/install-deps.sh installs it"
    exit 1
  }
done

wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
log="$WINEPREFIX.log"
started=$SECONDS
if ! timeout 150 wineboot -i </dev/null >"$log" 2>&1; then
  echo "FAIL: wineboot -i failed; see $log"
  exit 1
fi
# Until the session is over: its last registry writes land only then.
timeout 60 wineserver -w || {
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: the first session of the prefix did not end"
  exit 1
}
[ -f "$WINEPREFIX/system.reg" ] || {
  echo "FAIL: wineboot made no registry; see $log"
  exit 1
}
echo "prefix ready in $((SECONDS - started)) s: $WINEPREFIX"
echo "1 passed, 0 failed"
