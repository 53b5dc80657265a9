#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a package manager read:
# the desktop entry, the project file type, the icons, the software-centre description, the man
# page, the help document, and the installed program itself.
#   kxInstallTest.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
id=com.example.corvo

[ -x "$prefix/bin/corvo" ] || fail "bin/corvo is not installed"
if [ -f "$build/bin/libcorvo_engine.so" ]; then
  plugin=$(find "$prefix" -path '*/corvo/libcorvo_engine.so')
  [ -n "$plugin" ] || fail "the engine plugin is not installed"
  case $plugin in "$prefix"/lib*/corvo/libcorvo_engine.so) ;; *) fail "plugin at $plugin" ;; esac
fi

desktop=$share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop entry is not valid"
grep -qx 'Exec=corvo %f' "$desktop" || fail "desktop entry: Exec"
grep -qx 'MimeType=application/x-quade-corvo;' "$desktop" || fail "desktop entry: MimeType"

appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "AppStream: $(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml")"

# The type database built from the installed package file knows the project files.
update-mime-database "$share/mime" >/dev/null 2>&1
grep -q '^application/x-quade-corvo:\*\.quade-corvo$' "$share/mime/globs" || fail "mime glob"
grep -q '^application/x-quade-corvo text/plain$' "$share/mime/subclasses" || fail "mime parent"

[ -s "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -s "$png" ] || fail "icon $size"
  # PNG signature, then the width and height of the header chunk.
  head=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] || fail "icon $size is no PNG"
  [ $((16#${head:32:8})) -eq "$size" ] && [ $((16#${head:40:8})) -eq "$size" ] ||
    fail "icon $size has the wrong size"
done

[ -s "$share/corvo/corvo.pdf" ] || fail "help PDF"
[ -s "$share/corvo/corvo.html" ] || fail "help HTML"

# The man page renders, and it lists every option the program's help lists.
man=$share/man/man1/corvo.1
[ -s "$man" ] || fail "man page"
rendered=$(MANWIDTH=100 man -l "$man" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
grep -q '^NAME' <<<"$rendered" || fail "man page has no NAME section"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvo" --help)
keys=$(echo "$help" | sed -n 's/^  \([A-Z][A-Za-z0-9]*\)  .*/\1/p')
[ "$(echo "$keys" | wc -l)" -ge 20 ] || fail "the help lists too few options: $keys"
# grep -q ends at its first match; reading from a here-string, no writer is cut off by that
# (a pipe from echo would fail the whole pipeline under pipefail now and then).
for key in $keys; do
  grep -q "^ *$key\b" <<<"$rendered" || fail "the man page lacks the option $key"
done

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvo" --version)
grep -q "version=\"${version##* }\"" "$share/metainfo/$id.metainfo.xml" ||
  fail "the description names another version than '$version'"
echo "install: $prefix checked"
