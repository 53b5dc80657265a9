#!/usr/bin/env bash
# Makes the Debian package from the build, checks its name and dependencies, unpacks it into a
# scratch folder (an installed /usr/bin/corvo would otherwise shadow the build on a reused
# machine) and converts the sample decks with the unpacked program in a console run.
#   kxPackageTest.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build=$1
samples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Without the office SDK no engine is built, and the decks cannot convert: skipped (77).
[ -f "$build/bin/libcorvo_engine.so" ] || { echo "no engine plugin in the build"; exit 77; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in CPackConfig.cmake"
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(tail -20 "$scratch/cpack.log")"
deb=$scratch/pkg/corvo_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$scratch/pkg")"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libreoffice-impress-nogui' 'fonts-crosextra-carlito' 'fonts-crosextra-caladea' \
  'fonts-liberation2' 'xdg-utils' 'libqt6core6' 'libc6'; do
  case ", $depends," in *[\ \|]$needed[\ ,]*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

# The long description is the text as written, each line one of its lines.
description=$(dpkg-deb -f "$deb" Description)
case $description in *';'PowerPoint*) fail "Description: $description" ;; esac
[ "$(echo "$description" | wc -l)" -eq 4 ] || fail "Description: $description"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/corvo
[ -x "$program" ] || fail "the package holds no usr/bin/corvo"

in=$scratch/in
out=$scratch/out
log=$scratch/run.log
mkdir -p "$in" "$scratch/home"
cp "$samples"/*.ppt "$samples"/*.pptx "$in"/
count=$(ls "$in" | wc -l)
[ "$count" -gt 0 ] || fail "no sample decks in $samples"

# A console run without a display, as cron starts it: nothing on standard output, nothing on
# standard error when every file converts, exit code 0 with ExitCodeOnFailure.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u CORVO_ENGINE_PLUGIN \
  HOME="$scratch/home" CORVO_OPENER=/bin/false \
  "$program" "-PSource=$in/*.ppt*,Target=$out,PureConsole=True,ThreadsCount=2,LogFile=$log,ExitCodeOnFailure=True" \
  >"$scratch/stdout" 2>"$scratch/stderr" </dev/null
code=$?
set -e
[ $code -eq 0 ] || fail "exit code $code: $(cat "$scratch/stderr") $(cat "$log" 2>/dev/null)"
[ ! -s "$scratch/stdout" ] || fail "standard output: $(cat "$scratch/stdout")"
[ ! -s "$scratch/stderr" ] || fail "standard error: $(cat "$scratch/stderr")"
[ "$(grep -c '^Success => ' "$log")" -eq "$count" ] || fail "log: $(cat "$log")"
for deck in "$in"/*.pptx; do
  name=$(basename "$deck" .pptx)
  [ -s "$out/$name.ppt" ] || fail "$name.ppt was not written"
done
for deck in "$in"/*.ppt; do
  name=$(basename "$deck" .ppt)
  [ -s "$out/$name.pptx" ] || fail "$name.pptx was not written"
done
# An installed program keeps its per-user files in the XDG folders, never beside itself.
[ -s "$scratch/home/.local/state/corvo/corvo.ext" ] || fail "no usage store in the state folder"
[ -z "$(ls "$root/usr/bin" | grep -v '^corvo$')" ] || fail "files beside the program"
echo "package: $(basename "$deb") converted $count decks"
