#!/usr/bin/env bash
# Runs one fuzz target for a given time: fuzz/run.sh TARGET SECONDS
#   TARGET: fuzz_wav_reader, fuzz_conversion or fuzz_sound_input
# Builds build-fuzz/ with clang first when needed. The committed seeds in fuzz/corpus/TARGET
# are copied into build-fuzz/corpus/TARGET, where the fuzzer keeps what it learns; crashing
# inputs land in build-fuzz/findings/TARGET. Runs at the lowest priority.
set -euo pipefail

# All in one function, read whole before it runs: editing this file during a long run
# must not change what the running copy does next.
main() {
  usage() { echo "usage: $0 fuzz_wav_reader|fuzz_conversion|fuzz_sound_input SECONDS" >&2; exit 2; }
  [ $# -eq 2 ] || usage
  local target=$1 seconds=$2 limits
  case "$target" in
    fuzz_wav_reader) limits=(-max_len=16384 -malloc_limit_mb=256 -timeout=30) ;;
    fuzz_conversion) limits=(-max_len=65561 -timeout=120) ;;
    fuzz_sound_input) limits=(-max_len=16384 -malloc_limit_mb=512 -timeout=120) ;;
    *) usage ;;
  esac
  [[ "$seconds" =~ ^[0-9]+$ ]] || usage

  local root build
  root=$(cd "$(dirname "$0")/.." && pwd)
  build=${ZANTOR_FUZZ_BUILD:-$root/build-fuzz}
  command -v clang++ >/dev/null || bash "$root/scripts/deps.sh"
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ nice -n 19 cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTOR_FUZZ=ON -DZANTOR_GUI=OFF -DZANTOR_TESTS=OFF
  fi
  nice -n 19 cmake --build "$build" --target "$target"

  local corpus=$build/corpus/$target findings=$build/findings/$target
  local log=$build/$target.log
  mkdir -p "$corpus" "$findings"
  cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true

  local status=0
  LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0" nice -n 19 "$build/fuzz/$target" "${limits[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?

  local executions
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' |
    tail -1 || true)
  echo "$target: ${executions:-unknown} executions in $seconds s (log: $log)"
  shopt -s nullglob
  local found=("$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*)
  if [ ${#found[@]} -eq 0 ] && [ "$status" -eq 0 ]; then
    echo "$target: no findings"
  else
    echo "$target: fuzzer exit status $status; findings:"
    local f
    for f in "${found[@]}"; do echo "  $f"; done
    grep -m1 -A12 'ERROR\|runtime error\|deadly signal' "$log" || true
    exit 1
  fi
}

main "$@"
exit
