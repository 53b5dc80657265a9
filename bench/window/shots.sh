#!/bin/sh
# Screenshots of the window under Xvfb, for a person to look at.
# Usage: bench/window/shots.sh [--readme] [build folder] [output folder]
#   --readme  also puts the picture of the window after a run into docs/window.png, where the
#             README shows it
# QT_SCALE_FACTOR=2 bench/window/shots.sh takes them at twice the size.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
readme=no
if [ "${1:-}" = "--readme" ]; then
  readme=yes
  shift
fi
build=${1:-$here/build}
out=${2:-$build/window-shots}
cmake -G Ninja -S "$here" -B "$build" >/dev/null
ninja -C "$build" -j2 window_shots
mkdir -p "$out"
# English texts and a fixed screen, so the pictures do not depend on who takes them.
LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE= \
  xvfb-run -a -s "-screen 0 1400x900x24 -dpi 96" "$build/bin/window_shots" "$out"
if [ "$readme" = yes ]; then
  cp "$out/window.png" "$here/docs/window.png"
  echo "$here/docs/window.png"
fi
