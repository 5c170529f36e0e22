#!/usr/bin/env bash
# Starts the real Ostrevin on a private virtual display, optionally types a
# directory into the path box and presses "Run Query", waits, and writes a
# PNG of the screen:
#   scripts/screenshot.sh [-o out.png] [-w seconds] [directory]
# The directory is a Windows path as the program sees it (e.g. C:\windows
# or Z:\work\main). Uses the build made by run.sh or test.sh (under
# $BUILD_ROOT, default build/), building the program when it is missing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
out="$ROOT/screenshots/ostrevin.png"
wait_seconds=3
while getopts "o:w:" opt; do
  case $opt in
    o) out=$OPTARG ;;
    w) wait_seconds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
path=${1:-}

. "$ROOT/scripts/wine-env.sh"
arch=i686
can_run_32bit || arch=x86_64
exe="$BUILD_ROOT/$arch/app/Ostrevin.exe"
[ -f "$exe" ] || BUILD_TARGET=Ostrevin "$ROOT/scripts/build.sh" "$arch"

take_wine_lock
trap wine_env_stop EXIT
start_private_display
init_prefix
loader=$(wine_for_arch "$arch")
WINELOADER=$loader "$loader" "$exe" >/dev/null 2>&1 &

win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name '^Ostrevin$' 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "The Ostrevin window did not appear" >&2; exit 1; }
sleep 1
if [ -n "$path" ]; then
  # Focus starts on "Browse..."; Tab reaches the path box, then "Run Query".
  xdotool key --window "$win" Tab
  xdotool type --window "$win" --delay 20 "$path"
  xdotool key --window "$win" Tab space
fi
sleep "$wait_seconds"
mkdir -p "$(dirname "$out")"
import -window "$win" "$out"
echo "Wrote $out"
