#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, then an AddressSanitizer +
# UndefinedBehaviorSanitizer build. GUI tests run without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "$(nproc)")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZANTOR_SANITIZE=ON
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")
