#!/usr/bin/env bash
# Configures and builds one architecture into $BUILD_ROOT/<arch> (default
# build/<arch>): scripts/build.sh i686|x86_64 [cmake args...]
# BUILD_TARGET names one target to build instead of all.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
arch=$1; shift
cmake -S "$ROOT" -B "$BUILD_ROOT/$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" "$@" >/dev/null
cmake --build "$BUILD_ROOT/$arch" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
