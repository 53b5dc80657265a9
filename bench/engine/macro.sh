#!/usr/bin/env bash
# The time the engine adds per deck by carrying a macro project itself (the office carries none
# between the formats): the office's own saves of the corpus's macro decks are made once with
# soffice --convert-to, then corvo_macro_bench times taking each project out of its source and
# putting it into the saved file, both ways.
#
#   bench/engine/macro.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-50}
bench=$build/bin/corvo_macro_bench
corpus=${CORVO_CORPUS_DIR:-$root/../shared/corpus}
[ -x "$bench" ] || { echo "no $bench: build the target corvo_macro_bench" >&2; exit 1; }
[ -f "$corpus/SimpleMacro.pptm" ] || { echo "no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
office() {
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to "$1" \
    --outdir "$work" "$2" >/dev/null 2>&1
}
office "ppt:MS PowerPoint 97" "$corpus/SimpleMacro.pptm"
office "pptm:Impress MS PowerPoint 2007 XML VBA" "$corpus/WithMacros.ppt"
"$bench" --rounds "$rounds" "$corpus/SimpleMacro.pptm" "$work/SimpleMacro.ppt" \
  "$corpus/WithMacros.ppt" "$work/WithMacros.pptm"
