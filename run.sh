#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit program and starts it under
# Wine: on your display, or on a virtual one when there is none.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"
scripts/install-deps.sh
BUILD_TARGET=Ostrevin scripts/build.sh i686
arch=i686
. scripts/wine-env.sh
if ! can_run_32bit; then
  echo "This host cannot execute 32-bit programs; building and starting the 64-bit program instead."
  BUILD_TARGET=Ostrevin scripts/build.sh x86_64
  arch=x86_64
fi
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
WINELOADER=$loader "$loader" "build/$arch/app/Ostrevin.exe"
