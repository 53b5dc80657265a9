#!/bin/sh
# Screenshots of the window under Xvfb, for a person to look at.
# Usage: bench/window/shots.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
out=${2:-$build/window-shots}
cmake -G Ninja -S "$here" -B "$build" >/dev/null
ninja -C "$build" -j2 window_shots
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1400x900x24 -dpi 96" "$build/bin/window_shots" "$out"
