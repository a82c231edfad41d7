#!/usr/bin/env bash
# Rewrites the golden corpus: recordings from the generator, expected outputs from
# zantor-convert. Read the changed logs before committing them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target zantor_corpus_gen zantor-convert
"$build/tests/zantor_corpus_gen" tests/corpus
for dir in tests/corpus/*/; do
  [ -f "$dir/recording.wav" ] || continue
  work=$(mktemp -d)
  cp "$dir/recording.wav" "$work/"
  mapfile -t args < "$dir/args"
  "$build/cli/zantor-convert" --quiet "${args[@]}" "$work/recording.wav" || true
  rm -rf "$dir/expected" && mkdir -p "$dir/expected"
  find "$work" -maxdepth 1 -type f ! -name recording.wav -exec cp {} "$dir/expected/" \;
  rm -rf "$work"
  echo "$dir: $(ls "$dir/expected" | wc -l) files"
done
