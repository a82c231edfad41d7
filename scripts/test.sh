#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build in build/ (which scripts/run.sh and
# scripts/package.sh share; the package is made from it and checked), then an
# AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/. GUI tests run without
# a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash scripts/package.sh >/dev/null
(cd build && ctest --output-on-failure --parallel "$(nproc)")

# -O1 with line tables, the setting the sanitizers' makers suggest: the tests run much
# faster than unoptimised.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZANTOR_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")
