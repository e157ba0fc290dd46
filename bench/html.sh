#!/usr/bin/env bash
# The HTML page's cost in whole runs: a Release kvalo on bench/run.sh's
# generated file of 100,000 data sets (same generator, same seed), the three
# replies on standard input and the report written to a file, once without
# and once with --html. Prints for each the median wall time, data sets per
# second and peak resident memory, then the page's size and its bytes per
# data set.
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

bash scripts/setup.sh
if [ ! -x /usr/bin/time ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q time
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_BENCH=ON -DKVALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kvalo kvalo_generate_data >/dev/null
kvalo=$PWD/$build/kvalo
generator=$PWD/$build/bench/kvalo_generate_data
work=$PWD/$build/data
mkdir -p "$work"
cd "$work"

data=sets_$count.dat
if [ ! -e "$data" ] || [ "$generator" -nt "$data" ]; then
  "$generator" "$count" >"$data.tmp" 2>/dev/null
  mv "$data.tmp" "$data"
fi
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

printf '%-12s %10s %12s %14s %13s\n' "run" "data sets" "wall (s)" "data sets/s" "peak RSS (MB)"
for variant in report html; do
  options=()
  [ "$variant" = report ] || options=(--html sets.html)
  MEMORY=1 run_once "${options[@]}"
  rss=$rss_kb
  walls=()
  for ((i = 0; i < runs; i++)); do
    run_once "${options[@]}"
    walls+=("$wall_us")
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  awk -v v="$variant" -v n="$count" -v us="$wall" -v kb="$rss" \
    'BEGIN { printf "%-12s %10d %12.3f %14.0f %13.1f\n", v, n, us / 1e6, n / (us / 1e6), kb / 1024 }'
done
bytes=$(stat -c %s sets.html)
awk -v b="$bytes" -v n="$count" \
  'BEGIN { printf "page: %.1f MB, %.0f bytes per data set\n", b / 1e6, b / n }'
rm -f sets_html.out sets.html
