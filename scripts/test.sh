#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Pass ctest arguments to narrow it down, e.g. scripts/test.sh -L unit
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVO_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
# Window tests run on Qt's offscreen platform; no display is needed.
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j 2 --timeout 900 "$@"
