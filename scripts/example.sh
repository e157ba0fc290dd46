#!/usr/bin/env bash
# Builds Kvalo and runs it on the bundled dilution-series example, with the
# three replies of the dialogue piped in; the report goes to the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kvalo
cd examples
printf 'dilution.dat\n*\n-95\n' | ../build/kvalo
