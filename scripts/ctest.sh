#!/usr/bin/env bash
# Runs CTest for one built architecture under Wine on a private Xvfb display,
# one Wine test run at a time on this machine:
#   scripts/ctest.sh i686|x86_64 [ctest args, e.g. -R treelist]
# Prints CTest's output; exit code non-zero on failure. An i686 run on a
# host that cannot execute 32-bit programs is skipped with exit code 77.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
arch=$1; shift
. "$ROOT/scripts/wine-env.sh"
if [ "$arch" = i686 ] && ! can_run_32bit; then
  echo "This host cannot execute 32-bit programs (no IA-32 emulation), so Wine's"
  echo "32-bit loader cannot start: the i686 tests were built but are not run here."
  exit 77
fi
exec 9>/tmp/ostrevin-wine-tests.lock
flock 9
trap wine_env_stop EXIT
start_private_display || exit 1
init_prefix || exit 1
ctest --test-dir "$BUILD_ROOT/$arch" --output-on-failure "$@"
