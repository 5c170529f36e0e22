#!/usr/bin/env bash
# Builds the installer around two built programs, with NSIS:
#   scripts/make-installer.sh BUILD_DIR x86|amd64 Ostrevin.exe ostrevin-survey.exe OUT.exe [VERSION]
# The version and copyright line come from BUILD_DIR's generated files (a
# VERSION given here stands instead). The release uses x86 (the shipped
# 32-bit program); the tests also build it for amd64 around the 64-bit
# program, where 32-bit programs cannot run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "usage: $0 BUILD_DIR x86|amd64 PROGRAM CONSOLE OUT [VERSION]" >&2; exit 2
fi
build=$1 arch=$2 program=$3 console=$4 out=$5
mkdir -p "$(dirname "$out")"
makensis -V2 -NOCD \
  "-DVERSION_NSH=$(realpath "$build/generated/OstrevinVersion.nsh")" ${6:+"-DVERSION=$6"} \
  "-DARCH=$arch-unicode" "-DPROGRAM=$(realpath "$program")" "-DCONSOLE=$(realpath "$console")" \
  "-DREADME=$ROOT/README.md" "-DLICENSE=$ROOT/LICENSE" "-DOUTFILE=$(realpath -m "$out")" \
  "$ROOT/installer/Ostrevin.nsi"
