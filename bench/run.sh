#!/usr/bin/env bash
# End-to-end benchmark: builds a Release kvalo, generates data files of 0,
# 10,000, 100,000 and 1,000,000 data sets (bench/generate_data.cpp, fixed
# seed) and times complete runs on them, the three replies on standard input
# and the report written to a file, as a script would run Kvalo. Prints for
# each file the median wall time, data sets per second and peak resident
# memory; the empty run's time is the start-up cost (dialogue, header,
# summary). Then the same runs with --csv, whose rows carry the accurate
# figures. Last, a SHA-256 of the 100,000-data-set report in both modes
# (the header's time line masked): an optimisation must leave it unchanged.
#
#   bash bench/run.sh [COUNT ...]        default: 0 10000 100000 1000000
#
# KVALO_BENCH_RUNS (default 5) timed runs per file, after one untimed run
# under /usr/bin/time -v for the peak memory;
# KVALO_BENCH_BUILD (default build-bench) the build directory, whose data/
# keeps the generated files for the next call.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(0 10000 100000 1000000)
runs=${KVALO_BENCH_RUNS:-5}
build=${KVALO_BENCH_BUILD:-build-bench}
checksum_count=100000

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

# The name of the data file of $1 data sets in $work, made again when the
# generator is newer.
data_file() {
  local file=sets_$1.dat
  if [ ! -e "$file" ] || [ "$generator" -nt "$file" ]; then
    "$generator" "$1" >"$file.tmp" 2>/dev/null
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

# One run of kvalo in $work: data file $1, output file $2, level $3; sets
# wall_us. With a fourth argument the run goes under /usr/bin/time -v and
# sets rss_kb instead, as its wall time would hold time's own start. A run
# that fails, writes no report or writes on standard error stops the
# benchmark: its figures would not be those of a complete run.
# The arguments of every run: none, or --csv FILE for the second table.
arguments=()
run_once() {
  printf '%s\n%s\n%s\n' "$1" "$2" "$3" >replies
  rm -f "$2"
  local status=0 start end
  if [ $# -gt 3 ]; then
    /usr/bin/time -v -o time.txt "$kvalo" "${arguments[@]}" <replies >stdout.txt 2>stderr.txt ||
      status=$?
    rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  else
    start=${EPOCHREALTIME/./}
    "$kvalo" "${arguments[@]}" <replies >stdout.txt 2>stderr.txt || status=$?
    end=${EPOCHREALTIME/./}
    wall_us=$((end - start))
  fi
  if [ "$status" -ne 0 ] || [ -s stderr.txt ] || [ ! -s "$2" ]; then
    echo "kvalo ended with status $status on $1 and wrote no report or on standard error:" >&2
    head -5 stderr.txt >&2
    exit 1
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One table: wall time, rate and peak memory of each file, under $arguments.
time_files() {
  printf '%10s %12s %14s %13s\n' "data sets" "wall (s)" "data sets/s" "peak RSS (MB)"
  for count in "${counts[@]}"; do
    data=$(data_file "$count")
    out=sets_$count.out
    run_once "$data" "$out" 95 memory
    rss=$rss_kb
    walls=()
    for ((i = 0; i < runs; i++)); do
      run_once "$data" "$out" 95
      walls+=("$wall_us")
    done
    wall=$(printf '%s\n' "${walls[@]}" | median)
    rate="-"
    [ "$count" -eq 0 ] || rate=$(awk -v n="$count" -v us="$wall" 'BEGIN { printf "%.0f", n / (us / 1e6) }')
    awk -v n="$count" -v us="$wall" -v r="$rate" -v kb="$rss" \
      'BEGIN { printf "%10d %12.4f %14s %13.1f\n", n, us / 1e6, r, kb / 1024 }'
    [ "$count" -eq 0 ] && [ ${#arguments[@]} -eq 0 ] && empty_us=$wall
    [ "$count" -eq "$checksum_count" ] || rm -f "$out"
  done
}

time_files
echo "with --csv (the rows carry the accurate figures):"
arguments=(--csv results.csv)
time_files
rm -f results.csv
arguments=()
[ -z "${empty_us:-}" ] || awk -v us="$empty_us" 'BEGIN { printf "start-up cost (empty run): %.2f ms\n", us / 1000 }'

# Everything but the time of day the header shows.
masked_sha256() { sed 's/^ Time: [^\r]*/ Time: --:-- on --\/--\/--/' "$1" | sha256sum | cut -d' ' -f1; }

data=$(data_file $checksum_count)
for level in 95 -95; do
  run_once "$data" sets_checksum.out "$level"
  echo "sha256 of the $checksum_count-data-set report at level $level: $(masked_sha256 sets_checksum.out)"
done
rm -f sets_checksum.out "sets_$checksum_count.out"
