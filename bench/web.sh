#!/usr/bin/env bash
# The page's speed in headless Chromium (tests/web/bench.mjs): one data set
# in the page's core against the command line, and bench/run.sh's file of
# 100,000 data sets opened in the page, its time and the longest the page
# went without a frame. Builds the page (scripts/web.sh), a Release kvalo and
# the data generator first.
#
#   bash bench/web.sh [REPEATS]        default 5
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/web.sh >/dev/null
build=${KVALO_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_BENCH=ON -DKVALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KVALO_JOBS:-$(nproc)}" --target kvalo kvalo_generate_data >/dev/null
mkdir -p "$build/data"
sets=$build/data/sets_100000.dat
[ -e "$sets" ] || "$build/bench/kvalo_generate_data" 100000 >"$sets" 2>/dev/null
cd tests/web
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
KVALO_PAGE=$root/build-web/kvalo.html KVALO_BINARY=$root/$build/kvalo node bench.mjs "$root/$sets" "${1:-5}"
