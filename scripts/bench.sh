#!/usr/bin/env bash
# Builds the benchmarks and runs them under Wine on a private display:
#   scripts/bench.sh [name-pattern] [-- program args...]
# Benchmarks print their own figures; nothing here judges them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
. "$ROOT/scripts/wine-env.sh"
arch=i686
can_run_32bit || arch=x86_64
pattern=${1:-}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
"$ROOT/scripts/build.sh" "$arch" >/dev/null
exec 9>/tmp/ostrevin-wine-tests.lock
flock 9
trap wine_env_stop EXIT
start_private_display
init_prefix
loader=$(wine_for_arch "$arch")
export WINELOADER=$loader
found=0
while IFS= read -r exe; do
  found=1
  echo "=== $(basename "$exe") ($arch) ==="
  "$loader" "$exe" "$@"
done < <(find "$BUILD_ROOT/$arch/bench" -name "*${pattern}*.exe" | sort)
[ "$found" = 1 ] || echo "no benchmark matches '$pattern'"
