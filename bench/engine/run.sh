#!/usr/bin/env bash
# Times the presentation engine against the office's own command line, on the same decks, both
# ways (.pptx -> .ppt and .ppt -> .pptx):
#   - soffice --convert-to with all files in one call (fresh profile, start-up included),
#   - soffice --convert-to once per file,
#   - the engine driven like corvo's convertor threads (corvo_engine_bench, 1 and 2 threads),
#   - corvo's console run with ThreadsCount 1 and 2, when the program converts through it,
#   - corvo with 2 threads and each cut in the office's work alone, and with none,
# each with its wall time, CPU time (the office processes included) and ratio to the one call;
# then the peak memory of the office processes at file 50 and file 500 of a long batch.
#
#   bench/engine/run.sh [BUILD_DIR] [COPIES]
#     BUILD_DIR  the build folder (default: build); needs corvo_engine_bench and the plugin
#     COPIES     how many times the deck set is repeated (default: 8, giving 40 decks a way)
#   CORVO_BENCH_PER_FILE=0 leaves out the slow row of one soffice call per file.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
copies=${2:-8}
bench=$build/bin/corvo_engine_bench
corvo=$build/bin/corvo
corpus=${CORVO_CORPUS_DIR:-$root/../shared/corpus}
[ -x "$bench" ] || { echo "no $bench: build the target corvo_engine_bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVO_ENGINE_DIR=$work/engine

# The deck set: the project's samples and, when present, the corpus's sound decks.
mkdir -p "$work/pptx" "$work/ppt"
sources_pptx=("$root"/samples/*.pptx)
sources_ppt=("$root"/samples/*.ppt)
if [ -d "$corpus" ]; then
  sources_pptx+=("$corpus/SampleShow.pptx" "$corpus/ext-rels.pptx")
  sources_ppt+=("$corpus/SampleShow.ppt" "$corpus/WithLinks.ppt")
fi
n=0
for ((c = 1; c <= copies; c++)); do
  for f in "${sources_pptx[@]}"; do n=$((n + 1)); cp "$f" "$work/pptx/deck$(printf %03d $n).pptx"; done
done
n=0
for ((c = 1; c <= copies; c++)); do
  for f in "${sources_ppt[@]}"; do n=$((n + 1)); cp "$f" "$work/ppt/deck$(printf %03d $n).ppt"; done
done
echo "decks: $(ls "$work/pptx" | wc -l) .pptx, $(ls "$work/ppt" | wc -l) .ppt; $(nproc) cores"

# Wall and CPU seconds of a command; the CPU time is that of its waited-for children (the office
# processes included), read off this shell before and after.
tick=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $16 + $17 }' "/proc/$1/stat"; } # PID: its waited-for children's
measure() { # prints "WALL CPU"
  local s e c0 c1 me=$BASHPID
  c0=$(cpu_ticks "$me"); s=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  e=$(date +%s.%N); c1=$(cpu_ticks "$me")
  awk -v s="$s" -v e="$e" -v a="$c0" -v b="$c1" -v t="$tick" 'BEGIN { printf "%.2f %.2f", e - s, (b - a) / t }'
}
count() { find "$1" -maxdepth 1 -name "*.$2" -size +0 2>/dev/null | wc -l; }
base_wall=0
row() { # LABEL "WALL CPU" WRITTEN
  local wall=${2% *} cpu=${2#* } ratio=""
  [ "$base_wall" = 0 ] || ratio=$(awk -v b="$base_wall" -v w="$wall" 'BEGIN { printf "%.2fx", b / w }')
  printf "%-46s %7.2f s  cpu %6.2f s  %6s  (%s files written)\n" "$1" "$wall" "$cpu" "$ratio" "$3"
}

office_one_call() { # FROM TO
  local out=$work/out-soffice-$1 profile=$work/profile-one-$1 m
  rm -rf "$out" "$profile"
  m=$(measure soffice "-env:UserInstallation=file://$profile" --headless --convert-to "$2" \
      --outdir "$out" "$work/$1"/*)
  base_wall=${m% *}
  row "soffice --convert-to $2, one call" "$m" "$(count "$out" "$2")"
}

office_per_file() { # FROM TO
  [ "${CORVO_BENCH_PER_FILE:-1}" = 1 ] || return 0
  local out=$work/out-each-$1 profile=$work/profile-each-$1 m
  rm -rf "$out" "$profile"
  each() { for f in "$work/$1"/*; do
      soffice "-env:UserInstallation=file://$profile" --headless --convert-to "$2" --outdir "$out" "$f"
    done; }
  m=$(measure each "$1" "$2")
  row "soffice --convert-to $2, one call per file" "$m" "$(count "$out" "$2")"
}

engine() { # FROM TO THREADS
  local out=$work/out-engine-$1-$3 m
  rm -rf "$out"
  m=$(measure "$bench" --out "$out" --to "$2" --threads "$3" "$work/$1"/*)
  row "engine alone, $3 thread(s)" "$m" "$(count "$out" "$2")"
}

console() { # FROM TO THREADS [TRIMS]
  [ -x "$corvo" ] || return 0
  local out=$work/out-corvo-$1-$3-${4:-default} log=$work/corvo-$1-$3.log m label
  rm -rf "$out"
  label="corvo console, ThreadsCount=$3"
  if [ $# -ge 4 ]; then
    label="corvo, 2 threads, cuts: $4"
    m=$(CORVO_ENGINE_TRIMS=$4 measure "$corvo" \
        "-PSource=$work/$1/*.$1,Target=$out,PureConsole=True,ThreadsCount=$3,LogFile=$log")
  else
    m=$(measure "$corvo" "-PSource=$work/$1/*.$1,Target=$out,PureConsole=True,ThreadsCount=$3,LogFile=$log")
  fi
  row "$label" "$m" "$(count "$out" "$2")"
}

# A first office start lays out its profile template (one for each set of profile settings the
# cuts make); they are made here so that no row pays for them.
for cuts in all none; do
  CORVO_ENGINE_TRIMS=$cuts "$corvo" "-PSource=$work/pptx/deck001.pptx,Target=$work/warm-$cuts,PureConsole=True" \
    >/dev/null 2>&1 || true
done

for way in "pptx ppt" "ppt pptx"; do
  set -- $way
  echo "== .$1 -> .$2 (ratios: one soffice call's wall time over the row's)"
  office_one_call "$1" "$2"
  office_per_file "$1" "$2"
  engine "$1" "$2" 1
  engine "$1" "$2" 2
  console "$1" "$2" 1
  console "$1" "$2" 2
  # Each cut in the office's work alone, and none at all (the shipped default is every cut).
  for cuts in none preview view allocator; do console "$1" "$2" 2 "$cuts"; done
done

# Memory over a long batch: the office processes' peak resident size (VmHWM) at file 50 and at
# file 500, with the engine's recycling and without it.
long=()
for ((i = 0; i < 500; i++)); do long+=("${sources_pptx[$((i % ${#sources_pptx[@]}))]}"); done
echo "== peak memory of the office process, 500 files (.pptx -> .ppt), 1 thread"
"$bench" --out "$work/out-long" --to ppt --rss-at 50,500 "${long[@]}" | grep -E "^rss|^files|^failed"
echo "-- without recycling"
CORVO_ENGINE_DOCUMENTS_PER_PROCESS=100000 \
  "$bench" --out "$work/out-long2" --to ppt --rss-at 50,200,500 "${long[@]}" | grep -E "^rss|^files|^failed"
