#!/usr/bin/env bash
# Configures and builds into DIR (default build/): everything, or the targets after "--".
# Other arguments go to cmake. Compiles through ccache when it is installed.
# Usage: build.sh [DIR] [CMAKE_ARGS...] [-- TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}; shift || true
args=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
  args+=("$1"); shift
done
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Sources compiled with a precompiled header are cached too.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}"
cmake --build "$dir" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
