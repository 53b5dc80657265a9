#!/usr/bin/env bash
# Throughput of one console run with 2 threads against 2 shard runs (Shard=1/2, 2/2) of 1 thread
# each, started at once, over the same decks into one target. Both ways use two office
# processes; the figure says what splitting a run into processes costs.
#   bench/shards/run.sh [copies of each sample deck, default 10] [build folder, default ./build]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copies=${1:-10}
build=${2:-$root/build}
corvo=$build/bin/corvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for deck in "$root"/samples/*.ppt*; do
  name=$(basename "$deck")
  for i in $(seq 1 "$copies"); do
    mkdir -p "$work/in/$i"
    cp "$deck" "$work/in/$i/$name"
  done
done
files=$(find "$work/in" -type f | wc -l)
export HOME=$work/home DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run() { # target, threads, shard, log
  "$corvo" "-PSource=$work/in/*.ppt*,Subdir=True,Target=$1,PureConsole=True,ThreadsCount=$2,Shard=$3,LogFile=$4"
}
seconds() { date +%s.%N; }

start=$(seconds)
run "$work/one" 2 "" "$work/one.log"
one=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')

start=$(seconds)
run "$work/two" 1 1/2 "$work/two-1.log" &
run "$work/two" 1 2/2 "$work/two-2.log" &
wait
two=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')

ok_one=$(grep -c '^Success' "$work/one.log" || true)
ok_two=$(cat "$work"/two-*.log | grep -c '^Success' || true)
share1=$(grep -c . "$work/two-1.log" || true)
share2=$(grep -c . "$work/two-2.log" || true)
printf 'decks: %d (%d copies of each sample)\n' "$files" "$copies"
printf '1 run, 2 threads:        %6.1f s, %d converted, %.2f decks/s\n' "$one" "$ok_one" \
  "$(awk -v n="$files" -v t="$one" 'BEGIN { print n / t }')"
printf '2 shard runs, 1 thread:  %6.1f s, %d converted (%d + %d), %.2f decks/s\n' "$two" "$ok_two" \
  "$share1" "$share2" "$(awk -v n="$files" -v t="$two" 'BEGIN { print n / t }')"
