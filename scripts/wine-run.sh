#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix (used by CTest):
# scripts/wine-run.sh i686|x86_64 program.exe [args...]
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/wine-env.sh"
arch=$1; shift
loader=$(wine_for_arch "$arch")
export WINELOADER=$loader
exec "$loader" "$@"
