#!/usr/bin/env bash
# The tree-list soak: random message sequences, quiet and hostile parent,
# under Wine's heap checks, run by hand:
#   scripts/soak.sh [total operations, default 1000000] [seeds, default 4] [shown]
# ("shown" puts the parent window on the screen, so focus moves for real.)
# Exit code non-zero when a run failed or Wine reported heap corruption.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
export WINEDEBUG=warn+heap
. "$ROOT/scripts/wine-env.sh"
arch=x86_64
BUILD_TARGET=treelist_soak "$ROOT/scripts/build.sh" "$arch" >/dev/null || exit 1
exec 9>/tmp/ostrevin-wine-tests.lock
flock 9
trap wine_env_stop EXIT
start_private_display || exit 1
init_prefix || exit 1
log=$(mktemp)
WINELOADER=$(wine_for_arch "$arch") "$(wine_for_arch "$arch")" \
  "$BUILD_ROOT/$arch/bench/treelist_soak/treelist_soak.exe" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if grep -qE "err:heap|warn:heap" "$log"; then
  echo "Wine reported heap corruption"
  status=1
fi
rm -f "$log"
exit "$status"
