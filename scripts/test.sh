#!/usr/bin/env bash
# Builds Kvalo and runs every test, in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. The normal build also
# builds the benchmarks, so that they keep compiling; they are not run here.
# Warnings are errors here (KVALO_WERROR), though not in a plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVALO_TESTS=ON -DKVALO_BENCH=ON -DKVALO_WERROR=ON \
  >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKVALO_SANITIZE=ON -DKVALO_WERROR=ON \
  >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
