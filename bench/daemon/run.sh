#!/bin/sh
# Memory of a window in Daemon mode over many runs, with the fake converter (no presentation
# engine): the growth of the resident set between the end of the warm-up and the last cycle.
# Usage: bench/daemon/run.sh [cycles] [warm-up cycles]   (from the repository, after a build)
set -eu
cycles=${1:-300}
warmup=${2:-50}
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$root/build/bin"
[ -x "$bin/corvo" ] && [ -x "$bin/corvo_fake_converter" ] || {
    echo "build corvo and corvo_fake_converter first (scripts/build.sh corvo corvo_fake_converter)" >&2
    exit 1
}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/office" "$work/in" "$work/out"
cp "$bin/corvo" "$work/app/corvo"
cp "$bin/corvo_fake_converter" "$work/app/Moc0.exe"
# A portable copy (an engine plugin beside it, here an empty stand-in) keeps the registry
# stand-in and the usage counters beside itself.
: > "$work/app/libcorvo_engine.so"
printf 'HKEY_CLASSES_ROOT\\Word.Document.12\\shell\\Save As\\command=%sMoc.exe -f "%%1"\r\n' \
    "$work/office/" > "$work/app/registry"
for name in a b c; do printf 'deck %s' "$name" > "$work/in/$name.pptx"; done
printf 'Source=%s/in/*.pptx\r\nTarget=%s/out/\r\nDaemon=1\r\nLogFile=%s/run.log\r\n' \
    "$work" "$work" "$work" > "$work/job.quade-corvo"

# The number of runs so far, from the usage counters beside the program.
runs() { sed -n 's/^C=\([0-9]*\).*/\1/p' "$work/app/corvo.ext" 2>/dev/null | head -n 1; }
rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"; }
wait_runs() {
    while [ "$(runs || echo 0)" -lt "$1" ] 2>/dev/null || [ -z "$(runs)" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "corvo ended early" >&2; exit 1; }
        sleep 0.2
    done
}

QT_QPA_PLATFORM=offscreen CORVO_ENGINE_PLUGIN="$work/no-engine.so" CORVO_OPENER=/bin/true \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    "$work/app/corvo" "$work/job.quade-corvo" >/dev/null 2>&1 &
pid=$!
wait_runs "$warmup"
before=$(rss)
threads_before=$(ls "/proc/$pid/task" | wc -l)
files_before=$(ls "/proc/$pid/fd" | wc -l)
wait_runs "$((warmup + cycles))"
after=$(rss)
threads_after=$(ls "/proc/$pid/task" | wc -l)
files_after=$(ls "/proc/$pid/fd" | wc -l)
echo "daemon: $cycles runs after $warmup warm-up runs"
echo "resident: ${before} kB -> ${after} kB, growth $((after - before)) kB" \
    "($(( (after - before) * 1000 / cycles )) bytes a run)"
echo "threads: $threads_before -> $threads_after; open files: $files_before -> $files_after"
