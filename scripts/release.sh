#!/usr/bin/env bash
# Builds the release of the shipped 32-bit program:
#   scripts/release.sh
# Installs what is missing (scripts/install-deps.sh), builds Ostrevin.exe
# and ostrevin-survey.exe optimized with symbols, splits the symbols into
# .debug files kept beside the stripped programs (for crash analysis; each
# program names its file in a debug link), and writes to $BUILD_ROOT/release
# (default build/release):
#   Ostrevin-<version>-setup.exe      the per-user installer
#   Ostrevin-<version>-portable.zip   both programs, README.txt, LICENSE.txt
#   <artefact>.sha256                 the SHA-256 sum of each, for sha256sum -c
#   bin/                              the stripped programs and their .debug files
# and prints the programs' sizes before and after stripping.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
"$ROOT/scripts/install-deps.sh"

# A build folder of its own: no tests, no benchmarks, warnings as errors.
build_root=$BUILD_ROOT/release-build
build=$build_root/i686
for target in Ostrevin ostrevin-survey; do
  BUILD_ROOT=$build_root BUILD_TARGET=$target "$ROOT/scripts/build.sh" i686 \
    -DOSTREVIN_WERROR=ON -DOSTREVIN_TESTS=OFF -DOSTREVIN_BENCH=OFF >/dev/null
done
version=$(cat "$build/version.txt")

out=$BUILD_ROOT/release
rm -rf "$out"
mkdir -p "$out/bin"
objcopy=i686-w64-mingw32-objcopy
printf '%-22s %12s %12s\n' program "with symbols" stripped
for exe in Ostrevin.exe ostrevin-survey.exe; do
  cp "$build/app/$exe" "$out/bin/$exe"
  before=$(stat -c %s "$out/bin/$exe")
  (cd "$out/bin" &&
   "$objcopy" --only-keep-debug "$exe" "$exe.debug" &&
   "$objcopy" --strip-debug --strip-unneeded --add-gnu-debuglink="$exe.debug" "$exe")
  printf '%-22s %12d %12d\n' "$exe" "$before" "$(stat -c %s "$out/bin/$exe")"
done

setup=Ostrevin-$version-setup.exe
"$ROOT/scripts/make-installer.sh" "$build" x86 "$out/bin/Ostrevin.exe" "$out/bin/ostrevin-survey.exe" "$out/$setup"

portable=Ostrevin-$version-portable.zip
stage=$out/portable/Ostrevin-$version
mkdir -p "$stage"
cp "$out/bin/Ostrevin.exe" "$out/bin/ostrevin-survey.exe" "$stage/"
cp "$ROOT/README.md" "$stage/README.txt"
cp "$ROOT/LICENSE" "$stage/LICENSE.txt"
(cd "$out/portable" && zip -q -X -r "../$portable" "Ostrevin-$version")
rm -rf "$out/portable"

cd "$out"
for artefact in "$setup" "$portable"; do
  sha256sum "$artefact" >"$artefact.sha256"
  printf '%-36s %12d bytes\n' "$artefact" "$(stat -c %s "$artefact")"
done
echo "Wrote $out"
