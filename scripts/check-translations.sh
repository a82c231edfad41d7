#!/usr/bin/env bash
# Fails when a text of the window has no English: the sources are read afresh into a copy of
# the translation file, so a text added or changed since the file was last updated shows up.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate6 || command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp app/translations/zantor_en.ts "$tmp/"
"$lupdate" -silent -no-obsolete -locations none -I . app/*.h app/*.cpp ui/*.h ui/*.cpp -ts "$tmp/zantor_en.ts"
missing=$(grep -B2 'type="unfinished"' "$tmp/zantor_en.ts" | sed -n 's|.*<source>\(.*\)</source>.*|\1|p' || true)
if [ -n "$missing" ]; then
  echo "Texts of the window without English (run: cmake --build build --target update_translations, then translate):"
  echo "$missing"
  exit 1
fi
echo "every text of the window has its English"
