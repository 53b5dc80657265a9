#!/usr/bin/env bash
# Makes the sample presentations in samples/ from flat OpenDocument text written here, with the
# office in a throw-away profile: decks of a few slides with text, a table, links between the
# decks (relative, as a user makes them) and one web link, as .pptx and as .ppt.
#
#   scripts/make-samples.sh [OUT_DIR]      (default: samples/ of this work tree)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/samples}
office=${CORVO_OFFICE_PROGRAM:-/usr/lib/libreoffice/program}/soffice.bin
[ -x "$office" ] || { echo "make-samples: no office at $office" >&2; exit 1; }
for tool in zip unzip; do
  command -v $tool >/dev/null || { echo "make-samples: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/profile"

# deck SLIDE_TEXTS...: one slide per argument; "title|line|line" makes a title and bullet lines.
# A line "link:TEXT:TARGET" becomes a link, "table:A:B:C:D" a 2x2 table whose last cell links to
# the next deck, "button:TEXT:TARGET" a shape whose click opens TARGET.
page() {
  local n=$1 slide=$2 title rest
  title=${slide%%|*}
  rest=${slide#"$title"}
  rest=${rest#|}
  printf '<draw:page draw:name="Slide %s" draw:master-page-name="Default">\n' "$n"
  printf '<draw:frame svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p text:style-name="Title">%s</text:p></draw:text-box></draw:frame>\n' "$title"
  local y=5
  local IFS='|'
  for line in $rest; do
    case $line in
      link:*)
        local t=${line#link:}
        printf '<draw:frame svg:x="2cm" svg:y="%scm" svg:width="24cm" svg:height="1.5cm"><draw:text-box><text:p>See <text:a xlink:type="simple" xlink:href="%s">%s</text:a></text:p></draw:text-box></draw:frame>\n' "$y" "${t#*:}" "${t%%:*}"
        ;;
      table:*)
        local IFS=':'
        # shellcheck disable=SC2086
        set -- ${line#table:}
        IFS='|'
        printf '<draw:frame svg:x="2cm" svg:y="%scm" svg:width="16cm" svg:height="3cm"><table:table><table:table-column table:number-columns-repeated="2"/>' "$y"
        printf '<table:table-row><table:table-cell><text:p>%s</text:p></table:table-cell><table:table-cell><text:p>%s</text:p></table:table-cell></table:table-row>' "$1" "$2"
        printf '<table:table-row><table:table-cell><text:p>%s</text:p></table:table-cell><table:table-cell><text:p><text:a xlink:type="simple" xlink:href="%s">%s</text:a></text:p></table:table-cell></table:table-row>' "$3" "$5" "$4"
        printf '</table:table></draw:frame>\n'
        y=$((y + 2))
        ;;
      button:*)
        local t=${line#button:}
        printf '<draw:custom-shape svg:x="2cm" svg:y="%scm" svg:width="8cm" svg:height="2cm"><office:event-listeners><presentation:event-listener script:event-name="dom:click" presentation:action="show" xlink:href="%s" xlink:type="simple"/></office:event-listeners><text:p>%s</text:p><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>\n' "$y" "${t#*:}" "${t%%:*}"
        ;;
      *)
        printf '<draw:frame svg:x="2cm" svg:y="%scm" svg:width="24cm" svg:height="1.5cm"><draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame>\n' "$y" "$line"
        ;;
    esac
    y=$((y + 2))
  done
  printf '</draw:page>\n'
}

# deck FOLDER NAME SLIDE...: writes FOLDER/NAME.fodp. The deck lies where it is converted, so
# that its relative links resolve beside it.
deck() {
  local folder=$1 file=$2
  shift 2
  {
    cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles>
 <style:style style:name="Title" style:family="paragraph"><style:text-properties fo:font-size="32pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="15.75cm" style:print-orientation="landscape"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
EOF
    local n=1
    for slide in "$@"; do
      page "$n" "$slide"
      n=$((n + 1))
    done
    printf '</office:presentation></office:body></office:document>\n'
  } >"$folder/$file.fodp"
}

# The links name the deck in the format of the file that holds them, as a user's decks do.
for ext in pptx ppt; do
  mkdir -p "$work/$ext"
  deck "$work/$ext" "intro" \
    "Quarterly review|Sales grew in every region|link:Details in the appendix:appendix.$ext|link:Our web site:https://example.org/corvo" \
    "Figures|table:Region:Growth:North:the appendix:appendix.$ext" \
    "Next steps|button:Open the appendix:appendix.$ext|Questions welcome"
  deck "$work/$ext" "appendix" \
    "Appendix|Tables and sources|link:Back to the review:intro.$ext" \
    "Sources|Internal reports, 2024"
  deck "$work/$ext" "notes" \
    "Meeting notes|Plain text only|No links in this deck" \
    "Decisions|Ship in spring" \
    "Open items|Budget|Staffing" \
    "Close|Thanks"
  filter="Impress MS PowerPoint 2007 XML"
  [ "$ext" = ppt ] && filter="MS PowerPoint 97"
  rm -rf "$work/profile"
  # A new profile's first start only lays out the profile and ends (the office's launcher would
  # start it again); the conversion runs in a second start.
  "$office" --headless --invisible --norestore --nolockcheck \
    "-env:UserInstallation=file://$work/profile" --terminate_after_init >/dev/null 2>&1 || true
  "$office" --headless --invisible --norestore --nolockcheck \
    "-env:UserInstallation=file://$work/profile" \
    --convert-to "$ext:$filter" --outdir "$work/$ext" "$work/$ext"/*.fodp >/dev/null 2>&1
  for f in intro appendix notes; do
    [ -s "$work/$ext/$f.$ext" ] || { echo "make-samples: $f.$ext was not made" >&2; exit 1; }
    if [ "$ext" = pptx ]; then
      # The office writes links to files as absolute URLs into Open XML decks; a user's deck
      # names its neighbours relative to itself.
      (cd "$work/$ext" && mkdir -p "x-$f" && cd "x-$f" && unzip -q "../$f.pptx" &&
        sed -i "s|file://$work/$ext/||g" ppt/slides/_rels/*.rels &&
        zip -q -X -r "../$f.pptx" ppt/slides/_rels)
    fi
    cp "$work/$ext/$f.$ext" "$out/$f.$ext"
  done
done
echo "make-samples: wrote $(ls "$out" | grep -c '\.ppt') decks to $out"
