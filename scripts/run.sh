#!/usr/bin/env bash
# Installs what is missing, builds corvo and runs it.
#   scripts/run.sh ARG   starts corvo with ARG as its first argument (a project file, a
#                        presentation, a folder, or -P<options>)
#   scripts/run.sh       converts the sample presentations in samples/ as a console run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVO_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
# The program target pulls in the presentation engine plugin when LibreOffice's SDK is present.
CORVO_BUILD_DIR=$build "$root/scripts/build.sh" corvo

if [ $# -gt 0 ]; then
  exec "$build/bin/corvo" "$1"
fi

out=$root/out/samples
log=$root/out/samples.log
mkdir -p "$out"
echo "Converting $root/samples into $out ..."
"$build/bin/corvo" "-PSource=$root/samples/*.ppt*,Target=$out/,PureConsole=True,ThreadsCount=2,IsOverwrite=True,LogFile=$log"
echo "Results: $out"
echo "Log:     $log"
[ -f "$log" ] && cat "$log"
