#!/usr/bin/env bash
# The table of a design of 1,000,000 outcomes (six ten-fold dilutions of nine
# tubes each) in whole runs of a Release kvalo: the median wall time and the
# rows a second of the report alone, and of the report with the CSV file and
# with the HTML page beside it, each written to a file; then the peak
# resident memory of one more run of each under /usr/bin/time -v, which must
# stay flat however many outcomes the design has.
#
#   bash bench/design_table.sh [RUNS]   default: 3 timed runs of each
#
# KVALO_BENCH_BUILD (default build-bench) the build directory, as for bench/run.sh.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

runs=${1:-3}
build=${KVALO_BENCH_BUILD:-build-bench}
design=(table --density --sizes 1,0.1,0.01,0.001,0.0001,0.00001 --tested 9 -o table.out)
rows=1000000

bash scripts/setup.sh test time
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_BENCH=ON -DKVALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kvalo >/dev/null
kvalo=$PWD/$build/kvalo
work=$PWD/$build/design_table
mkdir -p "$work"
cd "$work"

# One run with the design and the extra arguments; a run that fails or says
# anything on standard error stops the benchmark. Sets wall_us.
run_once() {
  local start end
  start=$(date +%s%N)
  if ! "$kvalo" "${design[@]}" "$@" 2>stderr.txt || [ -s stderr.txt ]; then
    echo "kvalo ${design[*]} $* failed or wrote on standard error:" >&2
    head -5 stderr.txt >&2
    exit 1
  fi
  end=$(date +%s%N)
  wall_us=$(((end - start) / 1000))
}

measure() {
  local name=$1 times=() i median rss_kb
  shift
  for ((i = 0; i < runs; i++)); do
    run_once "$@"
    times+=("$wall_us")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  /usr/bin/time -v -o time.txt "$kvalo" "${design[@]}" "$@" 2>/dev/null
  rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  awk -v name="$name" -v us="$median" -v n="$rows" -v kb="$rss_kb" \
    'BEGIN { printf "%-22s %7.2f s  %8.0f rows a second  %5.1f MB peak RSS\n",
             name, us / 1e6, n / (us / 1e6), kb / 1024 }'
}

echo "kvalo table, $rows outcomes, median of $runs runs:"
measure "report" 
measure "report and CSV" --csv table.csv
measure "report and HTML" --html table.html
rm -f table.out table.csv table.html stderr.txt time.txt
