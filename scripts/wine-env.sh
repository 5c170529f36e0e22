# Sourced by the scripts: a project-local Wine prefix (under $BUILD_ROOT,
# default build/) and, when asked for, a private Xvfb display. Defines
# can_run_32bit, wine_for_arch, take_wine_lock, start_private_display,
# init_prefix and wine_env_stop.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${OSTREVIN_WINEPREFIX:-${BUILD_ROOT:-$ROOT/build}/wineprefix}
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}

WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine
OWN_XVFB_PID=""

# Some hosts (virtual machines without IA-32 emulation) cannot execute
# 32-bit Linux programs, and so cannot run Wine's 32-bit loader.
can_run_32bit() { "$WINE32" --version >/dev/null 2>&1; }

# The loader for a Windows program of the given architecture.
wine_for_arch() { if [ "$1" = i686 ] && can_run_32bit; then echo "$WINE32"; else echo "$WINE64"; fi; }

# Waits for and holds (until the shell ends) the lock that serializes every
# Wine run of this machine: wine_env_stop stops the shared wineserver, which
# would end another script's programs.
take_wine_lock() {
  exec 9>/tmp/ostrevin-wine-tests.lock
  if ! flock -n 9; then
    echo "Waiting for another Wine run (tests, benchmarks) to finish ..."
    flock 9
  fi
}

# Starts Xvfb on the first free display number and exports DISPLAY; the
# screen is 1280x1024 unless OSTREVIN_SCREEN gives another (e.g. 1920x1536).
start_private_display() {
  local n=${OSTREVIN_DISPLAY_BASE:-90}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${OSTREVIN_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
  OWN_XVFB_PID=$!
  export DISPLAY=":$n"
  # Tells the scripts this one starts that the display has no window manager.
  export OSTREVIN_PRIVATE_DISPLAY=$DISPLAY
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}

# Makes the Wine prefix on first use (no Mono or Gecko installers).
init_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating Wine prefix $WINEPREFIX ..."
    WINELOADER="$WINE64" "$WINE64" wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "Could not create the Wine prefix" >&2; return 1; }
  fi
  # A private Xvfb display has no window manager: Wine then must not wait
  # for one (it would wait two seconds whenever a window is hidden).
  local managed=Y
  if [ -n "$OWN_XVFB_PID" ] || { [ -n "${OSTREVIN_PRIVATE_DISPLAY:-}" ] && [ "$OSTREVIN_PRIVATE_DISPLAY" = "${DISPLAY:-}" ]; }; then
    managed=N
  fi
  WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f \
    >/dev/null 2>&1 || true
  # A crashing test reports its backtrace and ends: winedbg's crash dialog
  # would wait on the display for a click that never comes.
  WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || true
  # The caption buttons are glyphs of the symbol font "Marlett", which Wine
  # ships but does not find outside the prefix's font folder.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ ! -f "$fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  # Wine has no "Courier New"; its metric twin from Debian's fonts stands in.
  WINELOADER="$WINE64" "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" \
    /d "Liberation Mono" /f >/dev/null 2>&1 || true
}

# Stops the wineserver of the prefix and the private display, if one was
# started.
wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$OWN_XVFB_PID" ]; then
    kill "$OWN_XVFB_PID" 2>/dev/null || true
    wait "$OWN_XVFB_PID" 2>/dev/null || true
  fi
}
