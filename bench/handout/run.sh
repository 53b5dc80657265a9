#!/usr/bin/env bash
# Hand-out benchmark: a chain of convertors that convert nothing empties a queue.
#
#   bench/handout/run.sh [FILES] [THREADS] [RUNS]     (defaults: 10000 8 5)
#
# The program comes from $CORVO_BUILD_DIR (default build/ of this work tree), built here when
# missing. Prints the median, least and greatest wall time from the start of the chain until
# the last convertor has ended, with every file queued first ("queued") and with the files
# queued while the chain runs ("streaming"). Goal: well under a second for 10,000 files and 8
# threads.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${CORVO_BUILD_DIR:-$root/build}
bench=$build/bin/corvo_handout_bench

if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" -j "$(nproc)" corvo_handout_bench
fi

"$bench" "${1:-10000}" "${2:-8}" "${3:-5}"
