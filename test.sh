#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit and 64-bit programs with
# warnings as errors and runs every test under Wine on a private Xvfb
# display. Extra arguments go to CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"
scripts/install-deps.sh
for arch in i686 x86_64; do
  scripts/build.sh "$arch" -DOSTREVIN_WERROR=ON -DOSTREVIN_TESTS=ON -DOSTREVIN_BENCH=ON
done

passed=0; failed=0; status=0
for arch in i686 x86_64; do
  echo "=== tests: $arch ==="
  log=$(mktemp)
  rc=0
  scripts/ctest.sh "$arch" "$@" 2>&1 | tee "$log" || rc=$?
  if [ "$rc" -eq 77 ]; then rm -f "$log"; continue; fi
  [ "$rc" -eq 0 ] || status=1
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
