#!/usr/bin/env bash
# Scan-and-queue benchmark: a tree of 100,000 empty files (*.pptx and *.txt, 100 per folder in
# 1,000 folders), measured warm against `find DIR -iname '*.pptx'` in the same run.
#
#   bench/scan/run.sh [TREE_DIR] [RUNS]
#
# TREE_DIR (default /tmp/corvo-scan-tree) is made once and kept for later runs. The programs
# come from $CORVO_BUILD_DIR (default build/ of this work tree), built here when missing.
# Prints the median wall time of RUNS runs (default 5) of each, the peak memory, and the ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${CORVO_BUILD_DIR:-$root/build}
tree=${1:-/tmp/corvo-scan-tree}
runs=${2:-5}
bench=$build/bin/corvo_scan_bench
program=$build/bin/corvo

if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" -j "$(nproc)" corvo_scan_bench
fi

make_tree() {
  echo "making $tree (1,000 folders, 100,000 files)..." >&2
  rm -rf "$tree.partial"
  mkdir -p "$tree.partial"
  (
    cd "$tree.partial"
    for g in $(seq -w 0 9); do
      for f in $(seq -w 0 99); do
        printf 'g%s/f%s\0' "$g" "$f"
      done
    done | xargs -0 mkdir -p
    for g in $(seq -w 0 9); do
      for f in $(seq -w 0 99); do
        for i in $(seq -w 0 49); do
          printf 'g%s/f%s/deck%s.pptx\0g%s/f%s/note%s.txt\0' "$g" "$f" "$i" "$g" "$f" "$i"
        done
      done
    done | xargs -0 touch
  )
  mv "$tree.partial" "$tree"
}
[ -d "$tree" ] || make_tree
count=$(find "$tree" -type f | wc -l)
[ "$count" -eq 100000 ] || { echo "unexpected tree: $count files in $tree" >&2; exit 1; }

now_ns() { date +%s%N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Warm the cache (and the programs) first.
find "$tree" -iname '*.pptx' >/dev/null
"$bench" "$tree/*.pptx" >/dev/null

find_ms=()
for _ in $(seq "$runs"); do
  t0=$(now_ns)
  find "$tree" -iname '*.pptx' >/dev/null
  t1=$(now_ns)
  find_ms+=($(( (t1 - t0) / 1000000 )))
done

scan_ms=()
scan_out=""
for _ in $(seq "$runs"); do
  scan_out=$("$bench" "$tree/*.pptx")
  scan_ms+=($(echo "$scan_out" | sed -n 's/.*wall_ms=\([0-9.]*\).*/\1/p'))
done

find_med=$(printf '%s\n' "${find_ms[@]}" | median)
scan_med=$(printf '%s\n' "${scan_ms[@]}" | median)
echo "find -iname '*.pptx'        median ${find_med} ms   (runs: ${find_ms[*]})"
echo "corvo scan and queue        median ${scan_med} ms   (runs: ${scan_ms[*]})"
echo "  last run: $scan_out"
# Processor time and peak memory of one more run of each, whole processes (start-up included).
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "find                        cpu %U s user + %S s system, peak memory %M KiB" \
    find "$tree" -iname '*.pptx' >/dev/null
  /usr/bin/time -f "corvo scan and queue        cpu %U s user + %S s system, peak memory %M KiB" \
    "$bench" "$tree/*.pptx" >/dev/null
fi
awk -v s="$scan_med" -v f="$find_med" 'BEGIN { if (f > 0) printf "ratio scan/find %.2f (goal: 1.5 or below)\n", s / f }'

# The whole console run of the built program, when there is one: its convertor finds no
# presentation engine here (CORVO_ENGINE_PLUGIN points nowhere), so each file fails fast and
# what is measured is mostly the scan, the queue, the hand-out and the log.
if [ -x "$program" ] && [ "${CORVO_BENCH_PROGRAM:-1}" = 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$program" "$work/corvo"
  t0=$(now_ns)
  CORVO_ENGINE_PLUGIN=/nonexistent CORVO_OPENER=true \
    "$work/corvo" "-PSource=$tree/*.pptx,Target=$work/out,Subdir=True,PureConsole=True,LogFile=$work/log.txt" || true
  t1=$(now_ns)
  lines=$( [ -f "$work/log.txt" ] && wc -l <"$work/log.txt" || echo 0)
  echo "corvo console run           $(( (t1 - t0) / 1000000 )) ms   (log lines: $lines)"
fi
