#!/usr/bin/env bash
# Sets up, builds and starts the Zantor window. Arguments go to the program.
# Builds into build-run/, apart from the tests' build/, so that neither rebuilds the other.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build-run -DCMAKE_BUILD_TYPE=Release -DZANTOR_TESTS=OFF
if [ -x build-run/app/zantor ]; then
  exec build-run/app/zantor "$@"
else
  exec build-run/cli/zantor-convert --help
fi
