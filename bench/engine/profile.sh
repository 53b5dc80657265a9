#!/usr/bin/env bash
# Where the office spends its time per deck: records a console run of corvo over a deck set with
# perf (every process it starts, the office processes included) and prints the functions with
# the largest share of samples, inclusive of what they call, and the share of each process.
#
#   bench/engine/profile.sh [BUILD_DIR] [pptx|ppt] [COPIES] [THREADS]
# Needs perf (Debian: linux-perf) and a kernel that lets it sample (perf_event_paranoid <= 1 or
# root). Without debug symbols of the office, its own functions show as library offsets.
# No pipefail: the reports are cut short with head on purpose.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
from=${2:-pptx}
copies=${3:-4}
threads=${4:-1}
corvo=$build/bin/corvo
corpus=${CORVO_CORPUS_DIR:-$root/../shared/corpus}
command -v perf >/dev/null || { echo "perf is not installed (Debian: linux-perf)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVO_ENGINE_DIR=$work/engine
mkdir -p "$work/in"
decks=("$root"/samples/*."$from")
[ -d "$corpus" ] && decks+=("$corpus"/SampleShow."$from")
n=0
for ((c = 1; c <= copies; c++)); do
  for f in "${decks[@]}"; do n=$((n + 1)); cp "$f" "$work/in/deck$n.$from"; done
done
# The template profile is made before the recording starts.
"$corvo" "-PSource=$work/in/deck1.$from,Target=$work/warm,PureConsole=True" >/dev/null 2>&1 || true

echo "recording a run over $n .$from decks with $threads thread(s)"
perf record -q -F 999 --call-graph dwarf,16384 -o "$work/perf.data" -- \
  "$corvo" "-PSource=$work/in/*.$from,Target=$work/out,PureConsole=True,ThreadsCount=$threads" \
  >/dev/null 2>&1
echo "== share of samples by process"
perf report -i "$work/perf.data" --no-children --sort comm --stdio -g none 2>/dev/null |
  grep -E '^ +[0-9]' | head -8
echo "== top functions, inclusive of what they call (library, function)"
perf report -i "$work/perf.data" --children --sort dso,symbol --stdio -g none --percent-limit 2 \
  2>/dev/null | grep -E '^ +[0-9]' | grep -v ' 0x0000' | sed 's/  */ /g; s/ - - *$//' |
  cut -c1-150 | head -"${CORVO_PROFILE_LINES:-60}"
