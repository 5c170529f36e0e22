#!/usr/bin/env bash
# The survey's long runs, by hand, under Wine's heap checks:
#   scripts/survey-soak.sh [fuzz seeds, default 1-20000] [changing-tree seeds, default 1-200]
# The answer fuzzer (random driver answers) and the survey of a tree that
# changes while it is read (the walker, the dialog and the console), each
# over the given seed range. Exit code non-zero when a run failed or Wine
# reported heap corruption.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
arch=x86_64
for target in survey_tests app_tests; do
  BUILD_TARGET=$target "$ROOT/scripts/build.sh" "$arch" -DOSTREVIN_TESTS=ON >/dev/null || exit 1
done
. "$ROOT/scripts/wine-env.sh"
exec 9>/tmp/ostrevin-wine-tests.lock
flock 9
trap wine_env_stop EXIT
start_private_display || exit 1
init_prefix || exit 1
export WINEDEBUG=warn+heap
export WINELOADER=$(wine_for_arch "$arch")
export OSTREVIN_FUZZ_SEEDS=${1:-1-20000}
export OSTREVIN_CHANGE_SEEDS=${2:-1-200}
log=$(mktemp)
status=0
run() {
  local start=$SECONDS
  "$WINELOADER" "$@" 2>&1 | tee -a "$log" | grep -E "^\[  (PASSED|FAILED)|fuzz seeds|changing tree|Failure" || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  echo "  ($((SECONDS - start)) s)"
}
echo "answer fuzzer, seeds $OSTREVIN_FUZZ_SEEDS; changing tree, seeds $OSTREVIN_CHANGE_SEEDS"
run "$BUILD_ROOT/$arch/tests/survey/survey_tests.exe" --gtest_filter='AnswerFuzz.*:ChangingTree.*'
run "$BUILD_ROOT/$arch/tests/app/app_tests.exe" --gtest_filter='*ATreeThatChanges*'
if grep -qE "err:heap|warn:heap" "$log"; then
  echo "Wine reported heap corruption"
  status=1
fi
rm -f "$log"
exit "$status"
