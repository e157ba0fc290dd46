#!/usr/bin/env bash
# The HTML page's cost in whole runs: bench/run.sh's figures for the file of
# 100,000 data sets first (the report alone), then runs of the same Release
# kvalo on the same file with --html: the median wall time, data sets per
# second and peak resident memory, the page's size and its bytes per data
# set.
#
#   bash bench/html.sh [COUNT]        default: 100000
#
# KVALO_BENCH_RUNS (default 5) timed runs each, after one under
# /usr/bin/time -v for the peak memory; KVALO_BENCH_BUILD (default
# build-bench) the build directory, whose data/ keeps the generated file.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

count=${1:-100000}
runs=${KVALO_BENCH_RUNS:-5}
build=${KVALO_BENCH_BUILD:-build-bench}

# The default run's figures first; run.sh also builds kvalo and the data file.
bash bench/run.sh "$count"
kvalo=$PWD/$build/kvalo
cd "$build/data"
data=sets_$count.dat
printf '%s\nsets_html.out\n95\n' "$data" >replies

# One run with the options in "$@"; sets wall_us, or with MEMORY=1 rss_kb.
run_once() {
  rm -f sets_html.out sets.html
  local status=0 start end
  if [ "${MEMORY:-0}" = 1 ]; then
    /usr/bin/time -v -o time.txt "$kvalo" "$@" <replies >stdout.txt 2>stderr.txt || status=$?
    rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  else
    start=${EPOCHREALTIME/./}
    "$kvalo" "$@" <replies >stdout.txt 2>stderr.txt || status=$?
    end=${EPOCHREALTIME/./}
    wall_us=$((end - start))
  fi
  if [ "$status" -ne 0 ] || [ -s stderr.txt ]; then
    echo "kvalo $* ended with status $status or wrote on standard error:" >&2
    head -5 stderr.txt >&2
    exit 1
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

MEMORY=1 run_once --html sets.html
walls=()
for ((i = 0; i < runs; i++)); do
  run_once --html sets.html
  walls+=("$wall_us")
done
wall=$(printf '%s\n' "${walls[@]}" | median)
echo "with --html:"
awk -v n="$count" -v us="$wall" -v kb="$rss_kb" \
  'BEGIN { printf "%10d data sets %10.3f s %10.0f data sets/s %8.1f MB peak RSS\n", n, us / 1e6, n / (us / 1e6), kb / 1024 }'
bytes=$(stat -c %s sets.html)
awk -v b="$bytes" -v n="$count" \
  'BEGIN { printf "page: %.1f MB, %.0f bytes per data set\n", b / 1e6, b / n }'
rm -f sets_html.out sets.html
