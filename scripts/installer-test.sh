#!/usr/bin/env bash
# Runs the installer tests (used by CTest) in a Wine prefix of their own,
# made anew for each run, so that nothing an install leaves behind reaches
# the other tests' prefix or the next run:
#   scripts/installer-test.sh i686|x86_64 installer_tests.exe PREFIX
# The display is the caller's (scripts/ctest.sh starts a private one).
ROOT=$(cd "$(dirname "$0")/.." && pwd)
arch=$1 exe=$2 prefix=$3
export OSTREVIN_WINEPREFIX=$prefix
. "$ROOT/scripts/wine-env.sh"
rm -rf "$prefix"
init_prefix >/dev/null || exit 1
loader=$(wine_for_arch "$arch")
WINELOADER=$loader "$loader" "$exe"
status=$?
# Ends whatever the run left in this prefix (its own wineserver only).
wineserver -k 2>/dev/null
exit $status
