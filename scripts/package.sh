#!/usr/bin/env bash
# Sets up and builds the Debian package build-package/zantor_VERSION_amd64.deb (CPack) from
# the normal build in build/, the one the tests and scripts/run.sh use; a new build/ builds
# only what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- programs
rm -f build-package/zantor_*.deb
cpack --config build/CPackConfig.cmake -B build-package
ls build-package/zantor_*.deb
