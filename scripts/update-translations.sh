#!/usr/bin/env bash
# Brings the translation catalogs core/environment/translations/language_<code>.ts up to date
# with the code: lupdate scans app/ and core/ for tr(), QT_TR_NOOP and .ui texts, adds new texts
# as unfinished entries and drops texts the code no longer has. The English catalog takes the
# source texts as its translations; the other nine are translated by hand (Qt Linguist, or an
# editor: fill <translation> and remove type="unfinished"). The script ends by listing what is
# still unfinished, per catalog; the catalog test fails until that list is empty.
#
#   scripts/update-translations.sh          update, then list unfinished texts
#   scripts/update-translations.sh --check  list only, change nothing (exit 1 when any is left)
set -euo pipefail
cd "$(dirname "$0")/.."

DIR=core/environment/translations
LANGS=(en de fr es zh ru ko ja nl pt)
TS=()
for l in "${LANGS[@]}"; do TS+=("$DIR/language_$l.ts"); done

if [ "${1:-}" != "--check" ]; then
  LUPDATE=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
  "$LUPDATE" -locations none -no-obsolete -extensions cpp,h,ui app core -ts "${TS[@]}"
  # English: the source text is the translation.
  perl -0pi -e 's{<source>([^<]*)</source>(\s*(?:<comment>[^<]*</comment>\s*)?(?:<extracomment>[^<]*</extracomment>\s*)?)<translation type="unfinished">\s*</translation>}{<source>$1</source>$2<translation>$1</translation>}gs' \
    "$DIR/language_en.ts"
fi

left=0
for f in "${TS[@]}"; do
  # Prints context and source of every message whose translation is unfinished or empty.
  out=$(perl -0ne '
    while (/<context>\s*<name>(.*?)<\/name>(.*?)<\/context>/gs) {
      my ($ctx, $body) = ($1, $2);
      while ($body =~ /<message[^>]*>(.*?)<\/message>/gs) {
        my $m = $1;
        my ($src) = $m =~ /<source>([^<]*)<\/source>/s;
        print "  $ctx: $src\n" if $m =~ /<translation type="unfinished"|<translation>\s*<\/translation>/;
      }
    }' "$f")
  if [ -n "$out" ]; then
    echo "$f: unfinished"
    echo "$out"
    left=1
  fi
done
[ $left -eq 0 ] && echo "All catalogs are complete."
[ "${1:-}" != "--check" ] || exit $left
