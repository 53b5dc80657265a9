#!/usr/bin/env bash
# Times the presentation engine against the office's own command line, on the same decks, both
# ways (.pptx -> .ppt and .ppt -> .pptx):
#   - soffice --convert-to with all files in one call (fresh profile, start-up included),
#   - soffice --convert-to once per file,
#   - the engine driven like corvo's convertor threads (corvo_engine_bench, 1 and 2 threads),
#   - corvo's console run with ThreadsCount 1 and 2, when the program converts through it,
# then the peak memory of the office processes at file 50 and file 500 of a long batch.
#
#   bench/engine/run.sh [BUILD_DIR] [COPIES]
#     BUILD_DIR  the build folder (default: build); needs corvo_engine_bench and the plugin
#     COPIES     how many times the deck set is repeated (default: 8, giving 40 decks a way)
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

elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.2f", e - s }'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N); elapsed "$s" "$e"; }
count() { find "$1" -maxdepth 1 -name "*.$2" -size +0 2>/dev/null | wc -l; }

office_one_call() { # FROM TO
  local out=$work/out-soffice-$1 profile=$work/profile-one-$1
  rm -rf "$out" "$profile"
  local t
  t=$(seconds soffice "-env:UserInstallation=file://$profile" --headless --convert-to "$2" \
      --outdir "$out" "$work/$1"/*)
  printf "%-44s %7.2f s  (%s files written)\n" "soffice --convert-to $2, one call" "$t" "$(count "$out" "$2")"
}

office_per_file() { # FROM TO
  local out=$work/out-each-$1 profile=$work/profile-each-$1
  rm -rf "$out" "$profile"
  local s e
  s=$(date +%s.%N)
  for f in "$work/$1"/*; do
    soffice "-env:UserInstallation=file://$profile" --headless --convert-to "$2" --outdir "$out" "$f" \
      >/dev/null 2>&1 || true
  done
  e=$(date +%s.%N)
  printf "%-44s %7.2f s  (%s files written)\n" "soffice --convert-to $2, one call per file" \
    "$(elapsed "$s" "$e")" "$(count "$out" "$2")"
}

engine() { # FROM TO THREADS
  local out=$work/out-engine-$1-$3
  rm -rf "$out"
  local line
  line=$("$bench" --out "$out" --to "$2" --threads "$3" "$work/$1"/* | tail -1)
  printf "%-44s %7.2f s  (%s)\n" "engine, $3 thread(s)" "$(sed 's/.*seconds=//' <<<"$line")" "$line"
}

console() { # FROM TO THREADS
  [ -x "$corvo" ] || return 0
  local out=$work/out-corvo-$1-$3 log=$work/corvo-$1-$3.log
  rm -rf "$out"
  local t
  t=$(seconds "$corvo" "-PSource=$work/$1/*.$1,Target=$out,PureConsole=True,ThreadsCount=$3,LogFile=$log")
  printf "%-44s %7.2f s  (%s files written)\n" "corvo console, ThreadsCount=$3" "$t" "$(count "$out" "$2")"
}

for way in "pptx ppt" "ppt pptx"; do
  set -- $way
  echo "== .$1 -> .$2"
  office_one_call "$1" "$2"
  office_per_file "$1" "$2"
  engine "$1" "$2" 1
  engine "$1" "$2" 2
  console "$1" "$2" 1
  console "$1" "$2" 2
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
