#!/usr/bin/env bash
# Sets up, builds and starts the Zantor window. Arguments go to the program.
# Uses the tests' normal build in build/, building only the programs, so that after
# scripts/test.sh nothing is compiled again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- programs
if [ -x build/app/zantor ]; then
  exec build/app/zantor "$@"
else
  exec build/cli/zantor-convert --help
fi
