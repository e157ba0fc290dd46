#!/usr/bin/env bash
# Installs only what building Kvalo needs, builds build/kvalo and runs it on
# the bundled dilution-series example, the reports on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVALO_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target kvalo
cd examples
../build/kvalo --density -o - dilution.dat
