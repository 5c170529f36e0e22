#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit and 64-bit programs and runs
# every test under Wine on a private Xvfb display.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"
scripts/install-deps.sh
for arch in i686 x86_64; do
  scripts/build.sh "$arch" -DOSTREVIN_WERROR=ON
done

. scripts/wine-env.sh
trap wine_env_stop EXIT
# One Wine test run at a time on this machine.
exec 9>/tmp/ostrevin-wine-tests.lock
flock 9
start_private_display
init_prefix

passed=0; failed=0; status=0
for arch in i686 x86_64; do
  echo "=== tests: $arch ==="
  if [ "$arch" = i686 ] && ! can_run_32bit; then
    echo "This host cannot execute 32-bit programs (no IA-32 emulation), so Wine's"
    echo "32-bit loader cannot start: the i686 tests were built but are not run here."
    continue
  fi
  log=$(mktemp)
  ctest --test-dir "build/$arch" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  else
    status=1
  fi
  rm -f "$log"
done
[ "$failed" -eq 0 ] || status=1
echo "tests: $passed passed, $failed failed"
exit $status
