#!/usr/bin/env bash
# Runs one Windows program under Wine with the display's DPI set to a given
# value (used by CTest, inside the lock and on the display of ctest.sh):
#   scripts/wine-run-dpi.sh <dpi> i686|x86_64 program.exe [args...]
# Wine 8 reads the DPI from HKCU\Control Panel\Desktop, LogPixels, when a
# process starts. The value is set in a prefix of its own beside the
# project's prefix, so that no other test ever runs at it; that prefix's
# wineserver is stopped when the program ends.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
dpi=$1; arch=$2; shift 2
export OSTREVIN_WINEPREFIX="${OSTREVIN_WINEPREFIX:-$ROOT/build/wineprefix}-dpi"
. "$ROOT/scripts/wine-env.sh"
# The display of ctest.sh is a private Xvfb without a window manager.
OWN_XVFB_PID=${OWN_XVFB_PID:-ctest}
init_prefix >&2 || exit 1
WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  >/dev/null 2>&1 || exit 1
loader=$(wine_for_arch "$arch")
WINELOADER=$loader "$loader" "$@"
rc=$?
wineserver -k >/dev/null 2>&1
exit $rc
