#!/usr/bin/env bash
# Configures and builds one architecture: scripts/build.sh i686|x86_64 [cmake args...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
arch=$1; shift
cmake -S "$ROOT" -B "$ROOT/build/$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" "$@" >/dev/null
cmake --build "$ROOT/build/$arch" -j"$(nproc)"
