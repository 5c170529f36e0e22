#!/usr/bin/env bash
# Starts the real Ostrevin on a private virtual display, optionally
# surveying a directory given as its argument, waits, and writes a
# PNG of the screen:
#   scripts/screenshot.sh [-o out.png] [-w seconds] [-d dpi] [-g WxH]
#                         [-k width,width,...] [-c x,y]... [directory]
# -g and -k store the window's size and the columns' widths (pixels at
# 96 DPI) as the program remembers them, before it starts; each -c clicks
# at a point of the window (e.g. a column header) once the survey is done.
# With -d the program runs with the display's DPI set to that value, in a
# Wine prefix of its own (the one the DPI tests use), on a screen scaled
# to match.
# The directory is a Windows path as the program sees it (e.g. C:\windows
# or Z:\work\main). Uses the build made by run.sh or test.sh (under
# $BUILD_ROOT, default build/), building the program when it is missing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
out="$ROOT/screenshots/ostrevin.png"
wait_seconds=3
dpi=""
size=""
widths=""
clicks=()
while getopts "o:w:d:g:k:c:" opt; do
  case $opt in
    o) out=$OPTARG ;;
    w) wait_seconds=$OPTARG ;;
    d) dpi=$OPTARG ;;
    g) size=$OPTARG ;;
    k) widths=$OPTARG ;;
    c) clicks+=("$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
path=${1:-}

if [ -n "$dpi" ]; then
  export OSTREVIN_WINEPREFIX="${OSTREVIN_WINEPREFIX:-$BUILD_ROOT/wineprefix}-dpi"
  # A screen as much larger as the dialog is.
  export OSTREVIN_SCREEN=${OSTREVIN_SCREEN:-$((1280 * dpi / 96))x$((1024 * dpi / 96))}
fi
. "$ROOT/scripts/wine-env.sh"
arch=i686
can_run_32bit || arch=x86_64
exe="$BUILD_ROOT/$arch/app/Ostrevin.exe"
[ -f "$exe" ] || BUILD_TARGET=Ostrevin "$ROOT/scripts/build.sh" "$arch"

take_wine_lock
trap wine_env_stop EXIT
start_private_display
init_prefix
if [ -n "$dpi" ]; then
  WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1
fi
# Little-endian 32-bit numbers as the hex digits reg.exe takes.
hex32() { for v in "$@"; do printf '%02x%02x%02x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)); done; }
store() {
  WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Software\Ostrevin' /v "$1" /t REG_BINARY /d "$2" /f >/dev/null 2>&1
}
if [ -n "$size" ]; then
  # Left, top, right, bottom, not maximized.
  store WindowPlacement "$(hex32 0 0 "${size%x*}" "${size#*x}" 0)"
fi
if [ -n "$widths" ]; then
  IFS=, read -r -a list <<<"$widths"
  store ColumnWidths "$(hex32 "${list[@]}")"
fi
loader=$(wine_for_arch "$arch")
# A path argument is surveyed as soon as the window opens.
WINELOADER=$loader "$loader" "$exe" ${path:+"$path"} >/dev/null 2>&1 &

win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name '^Ostrevin$' 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "The Ostrevin window did not appear" >&2; exit 1; }
# The pointer stays off the rows, so that no tooltip is in the picture.
xdotool mousemove 0 0
sleep 1
sleep "$wait_seconds"
for click in "${clicks[@]}"; do
  xdotool mousemove --window "$win" "${click%,*}" "${click#*,}" click 1
  sleep 1
done
# The pointer moves off the rows again.
xdotool mousemove 0 0
sleep 1
mkdir -p "$(dirname "$out")"
import -window "$win" "$out"
echo "Wrote $out"
