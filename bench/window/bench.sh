#!/bin/sh
# The window with a flood of records on Qt's offscreen platform.
# Usage: bench/window/bench.sh [build folder] [records] [pause ms between steps of done reports]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
records=${2:-100000}
pause=${3:-12}
cmake -G Ninja -S "$here" -B "$build" >/dev/null
ninja -C "$build" -j2 window_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/window_bench" "$records" "$pause"
