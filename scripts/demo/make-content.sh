#!/usr/bin/env bash
# Lays out the demo server's files for the apps manager:
#   products/<version>/linux/uid      product catalog (JSON, format version 1)
#   messages/<version>/index.json     message catalog with two banner bundles (.rcc)
#   banners/*.rcc                     the banner bundles
#   packages/*.tar.gz                 installer packages (members relative to the applications root)
#   help/<slug>/version.txt, 1.rcc    help bundles
#   help/<slug>/resources/            icon.png and description.<locale>.txt
#   linux/appcast.xml                 update feed naming the running version (no update offered)
# Usage: make-content.sh SITE_DIR BASE_URL VERSION_HEADER   (BASE_URL like https://127.0.0.1:8443;
#        VERSION_HEADER is the build's generated/vorelleversion.h)
set -euo pipefail

SITE=$1
BASE=$2
VERSION=$(sed -n 's/^#define VORELLE_VERSION "\(.*\)"$/\1/p' "$3")
[ -n "$VERSION" ] || { echo "no version in $3" >&2; exit 1; }
RCC=$(command -v rcc || echo /usr/lib/qt5/bin/rcc)
CONVERT=/usr/bin/convert # ImageMagick's (a different "convert" may come first in PATH)
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
rm -rf "$SITE"
mkdir -p "$SITE/products/$VERSION/linux" "$SITE/messages/$VERSION" "$SITE/banners" "$SITE/packages" "$SITE/linux"

# One Qt binary resource bundle from a folder: every file of the folder at the bundle's root.
make_rcc() { # SRC_DIR OUT.rcc
  local src=$1 out=$2 qrc
  qrc="$src/bundle.qrc"
  {
    echo '<!DOCTYPE RCC><RCC version="1.0"><qresource prefix="/">'
    (cd "$src" && find . -type f ! -name bundle.qrc | sed 's|^\./||' | sort | sed 's|.*|<file>&</file>|')
    echo '</qresource></RCC>'
  } > "$qrc"
  (cd "$src" && "$RCC" -binary bundle.qrc -o "$out")
}

icon() { # OUT.png COLOUR LETTERS
  "$CONVERT" -size 70x70 xc:none -fill "$2" -draw "roundrectangle 2,2 67,67 14,14" \
    -font "$FONT" -pointsize 26 -fill white -gravity center -annotate 0 "$3" "PNG32:$1"
}

# name|slug|type|version(a,b,c,d)|display name|colour|letters|package folder below the root|description
PRODUCTS=(
  "Vorelle Photo 2|vorelle-photo-2|0|2,1,0,0|Vorelle Photo 2|#3d5afe|VP|Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app|The photo editor: one click corrects exposure, colour and faces."
  "Ostrane Workflow|ostrane-workflow|1|1,2,0,0|Ostrane Workflow|#00897b|OW|Vorelle Imaging Labs/Ostrane Workflow|Batch-corrects whole shoots with the studio's own presets."
  "Quenmere Workflow|quenmere-workflow|1|1,0,3,0|Quenmere Workflow|#f4511e|QW|Vorelle Imaging Labs/Quenmere Workflow|Portrait retouching for events, from import to export."
  "Vorelle Photo|vorelle-photo|2|1,9,0,0|Vorelle Photo (classic)|#8e24aa|V1|Vorelle Imaging Labs/Vorelle Photo/Vorelle Photo.app|The classic editor, kept for existing projects."
)

entries=()
for row in "${PRODUCTS[@]}"; do
  IFS='|' read -r name slug type version display colour letters folder description <<<"$row"
  dotted=${version//,/.}

  # Installer package: a gzip tar whose members are relative to the applications root.
  stage="$WORK/stage-$slug"
  mkdir -p "$stage/$folder"
  if [[ $folder == *.app ]]; then
    mkdir -p "$stage/$folder/Contents/MacOS" "$stage/$folder/Contents/Frameworks"
    printf '#!/bin/sh\necho "%s %s (demo package)"\n' "$name" "$dotted" > "$stage/$folder/Contents/MacOS/$name"
    chmod 755 "$stage/$folder/Contents/MacOS/$name"
    printf 'name=%s\nversion=%s\n' "$name" "$dotted" > "$stage/$folder/Contents/Info.txt"
    printf 'Engine libraries of %s go here.\n' "$name" > "$stage/$folder/Contents/Frameworks/README"
  else
    printf '{"workflow": "%s", "version": "%s", "steps": ["import", "correct", "export"]}\n' \
      "$name" "$dotted" > "$stage/$folder/workflow.json"
  fi
  package="$SITE/packages/$slug-$dotted.tar.gz"
  tar -C "$stage" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - "${folder%%/*}" \
    | gzip -n -9 > "$package"
  sha1=$(sha1sum "$package" | cut -d' ' -f1)

  # Help bundle 1 and its version file.
  help="$SITE/help/$slug"
  mkdir -p "$help/resources" "$WORK/help-$slug"
  printf '<html><body><h1>%s</h1><p>%s</p><p>Help bundle 1.</p></body></html>\n' "$display" "$description" \
    > "$WORK/help-$slug/index.html"
  make_rcc "$WORK/help-$slug" "$help/1.rcc"
  echo 1 > "$help/version.txt"

  # Tile resources: icon and description (the manager asks for its locale, then en_US).
  icon "$help/resources/icon.png" "$colour" "$letters"
  for locale in en_US en_GB de_DE fr_FR C; do
    printf '%s\n' "$description" > "$help/resources/description.$locale.txt"
  done

  entries+=("{\"Product\": \"$name\", \"Version\": [$version], \"URL\": \"$BASE/packages/$slug-$dotted.tar.gz\", \"URL2\": \"$BASE/packages/$slug-$dotted.tar.gz\", \"HelpURL\": \"$BASE/help/$slug\", \"sha1\": \"$sha1\", \"forSale\": \"$type\", \"fsProductVerbose\": \"$display\"}")
done

{
  echo '{"ProductCatalog": {"Version": 1, "Products": ['
  for i in "${!entries[@]}"; do
    sep=","; [ "$i" -eq $((${#entries[@]} - 1)) ] && sep=""
    echo "  ${entries[$i]}$sep"
  done
  echo ']}}'
} > "$SITE/products/$VERSION/linux/uid"

# Two banner bundles (type 1: shown to users of the photo products).
banner() { # ID TITLE TEXT COLOUR
  local dir="$WORK/banner-$1"
  mkdir -p "$dir"
  cat > "$dir/index.html" <<HTML
<html><body style="margin:0; background-color:$4; color:white; font-family:sans-serif;">
<table width="600" height="220" cellpadding="24"><tr><td valign="middle">
<h1 style="font-size:26px; margin:0 0 10px 0;">$2</h1>
<p style="font-size:15px; margin:0;">$3</p>
</td></tr></table></body></html>
HTML
  make_rcc "$dir" "$SITE/banners/$1.rcc"
}
banner welcome "Welcome to the demo server" "These products, banners and packages come from a local HTTPS server on 127.0.0.1." "#283593"
banner tips "Workflows for busy studios" "Install a workflow with one click; remove it again from the applications root." "#00695c"

cat > "$SITE/messages/$VERSION/index.json" <<JSON
{"MessageCatalog": {"Version": 1, "Messages": [
  {"URL": "$BASE/banners/welcome.rcc", "Id": "welcome.rcc", "Type": "1"},
  {"URL": "$BASE/banners/tips.rcc", "Id": "tips.rcc", "Type": "1"}
]}}
JSON

cat > "$SITE/linux/appcast.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Vorelle Manager</title>
<item><title>Vorelle Manager $VERSION</title><link>$BASE/</link>
<enclosure url="$BASE/" sparkle:version="$VERSION" length="0" type="application/octet-stream"/></item>
</channel></rss>
XML
echo "demo content in $SITE"
