#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit program (the 64-bit one where
# this host cannot run 32-bit programs) and starts it under Wine: on your
# display, or on a virtual one when there is none.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
scripts/install-deps.sh
. scripts/wine-env.sh
arch=i686
if ! can_run_32bit; then
  echo "This host cannot execute 32-bit programs; building and starting the 64-bit program instead."
  arch=x86_64
fi
BUILD_TARGET=Ostrevin scripts/build.sh "$arch"
take_wine_lock
trap wine_env_stop EXIT
trap 'exit 130' INT TERM
if [ -z "${DISPLAY:-}" ]; then
  start_private_display
  echo "No display found: Ostrevin runs on the virtual display $DISPLAY (Xvfb)."
  echo "Take a picture of it with: DISPLAY=$DISPLAY import -window root ostrevin.png"
  echo "Close it with Ctrl+C (scripts/screenshot.sh runs a survey and takes the picture itself)."
fi
init_prefix
loader=$(wine_for_arch "$arch")
WINELOADER=$loader "$loader" "$BUILD_ROOT/$arch/app/Ostrevin.exe"
