#!/usr/bin/env bash
# End-to-end benchmark: builds a Release kvalo, generates data files of 0,
# 10,000, 100,000 and 1,000,000 data sets (bench/generate_data.cpp, fixed
# seed) and times complete runs on them, the three replies on standard input
# and the report written to a file, as a script would run Kvalo. Prints for
# each file the median wall time, data sets per second and peak resident
# memory; the empty run's time is the start-up cost (dialogue, header,
# summary). Beside each whole run, in turn with it, the floor
# (bench/floor.cpp): the arithmetic alone of the same data sets, and the
# writing alone of the report the run wrote, a report buffer at a time; and
# the ratio whole/(arithmetic + writing), which is what reading and rendering
# add. Then the throughput with the CSV file, whose rows carry the accurate
# figures (and the HTML page, where kvalo has one), beside the report; and,
# in turn with the perfect test's CSV run, the CSV run under an imperfect
# test, per data set.
# Last, a SHA-256 of the 100,000-data-set report in both modes (the header's
# time line masked): an optimisation must leave it unchanged.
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

bash scripts/setup.sh test time

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_BENCH=ON -DKVALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kvalo kvalo_generate_data kvalo_floor >/dev/null
kvalo=$PWD/$build/kvalo
generator=$PWD/$build/bench/kvalo_generate_data
floor=$PWD/$build/bench/kvalo_floor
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

# One run of kvalo in $work: data file $1, output file $2, level $3, then
# kvalo's own arguments from the global array kvalo_args; sets wall_us. With
# memory=1 the run goes under /usr/bin/time -v and sets rss_kb instead, as its
# wall time would hold time's own start. A run that fails, writes no report
# or writes on standard error stops the benchmark: its figures would not be
# those of a complete run.
kvalo_args=()
memory=0
run_once() {
  printf '%s\n%s\n%s\n' "$1" "$2" "$3" >replies
  rm -f "$2"
  local status=0 start end
  if [ "$memory" -eq 1 ]; then
    /usr/bin/time -v -o time.txt "$kvalo" "${kvalo_args[@]}" <replies >stdout.txt 2>stderr.txt || status=$?
    rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  else
    start=${EPOCHREALTIME/./}
    "$kvalo" "${kvalo_args[@]}" <replies >stdout.txt 2>stderr.txt || status=$?
    end=${EPOCHREALTIME/./}
    wall_us=$((end - start))
  fi
  if [ "$status" -ne 0 ] || [ -s stderr.txt ] || [ ! -s "$2" ]; then
    echo "kvalo ended with status $status on $1 and wrote no report or on standard error:" >&2
    head -5 stderr.txt >&2
    exit 1
  fi
}

# The arithmetic alone of data file $1 at level 95 and the writing alone of
# the output file $2; sets arith_us and write_us.
floor_once() {
  local seconds
  seconds=$("$floor" "$1" 95 "$2")
  arith_us=$(awk -v s="$seconds" 'BEGIN { split(s, f, " "); printf "%.0f", f[2] * 1e6 }')
  write_us=$(awk -v s="$seconds" 'BEGIN { split(s, f, " "); printf "%.0f", f[3] * 1e6 }')
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%10s %12s %14s %13s %10s %10s %12s\n' "data sets" "wall (s)" "data sets/s" \
  "peak RSS (MB)" "arith (s)" "write (s)" "whole/floor"
for count in "${counts[@]}"; do
  data=$(data_file "$count")
  out=sets_$count.out
  memory=1
  run_once "$data" "$out" 95
  memory=0
  rss=$rss_kb
  walls=()
  ariths=()
  writes=()
  for ((i = 0; i < runs; i++)); do
    run_once "$data" "$out" 95
    walls+=("$wall_us")
    if [ "$count" -gt 0 ]; then
      floor_once "$data" "$out"
      ariths+=("$arith_us")
      writes+=("$write_us")
    fi
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  rate="-"
  arith_s="-"
  write_s="-"
  ratio="-"
  if [ "$count" -gt 0 ]; then
    rate=$(awk -v n="$count" -v us="$wall" 'BEGIN { printf "%.0f", n / (us / 1e6) }')
    arith_med=$(printf '%s\n' "${ariths[@]}" | median)
    write_med=$(printf '%s\n' "${writes[@]}" | median)
    arith_s=$(awk -v us="$arith_med" 'BEGIN { printf "%.4f", us / 1e6 }')
    write_s=$(awk -v us="$write_med" 'BEGIN { printf "%.4f", us / 1e6 }')
    ratio=$(awk -v w="$wall" -v a="$arith_med" -v b="$write_med" 'BEGIN { printf "%.2f", w / (a + b) }')
  fi
  awk -v n="$count" -v us="$wall" -v r="$rate" -v kb="$rss" -v a="$arith_s" -v b="$write_s" \
    -v q="$ratio" \
    'BEGIN { printf "%10d %12.4f %14s %13.1f %10s %10s %12s\n", n, us / 1e6, r, kb / 1024, a, b, q }'
  [ "$count" -eq 0 ] && empty_us=$wall
  [ "$count" -eq "$checksum_count" ] || rm -f "$out"
done
[ -z "${empty_us:-}" ] || awk -v us="$empty_us" 'BEGIN { printf "start-up cost (empty run): %.2f ms\n", us / 1000 }'

# The other outputs beside the report, where this kvalo has them.
outputs=(csv)
if "$kvalo" --help 2>/dev/null | grep -q -- '--html'; then outputs+=(html); fi
printf '\n%10s %10s %14s\n' "data sets" "output" "data sets/s"
for count in "${counts[@]}"; do
  [ "$count" -gt 0 ] || continue
  data=$(data_file "$count")
  for output in report "${outputs[@]}"; do
    kvalo_args=()
    [ "$output" = report ] || kvalo_args=("--$output" "sets_$count.$output")
    walls=()
    for ((i = 0; i < runs; i++)); do
      run_once "$data" "sets_$count.out" 95
      walls+=("$wall_us")
    done
    wall=$(printf '%s\n' "${walls[@]}" | median)
    awk -v n="$count" -v us="$wall" -v o="$output" \
      'BEGIN { printf "%10d %10s %14.0f\n", n, o, n / (us / 1e6) }'
    rm -f "sets_$count.out" "sets_$count.$output"
  done
done
kvalo_args=()

# The CSV run under an imperfect test (SE 0.95, SP 0.99), whose report and
# CSV both take the model's accurate figures, beside the perfect test's CSV
# run, the two in turn so that a change in the machine's load falls on both.
if "$kvalo" --help 2>/dev/null | grep -q -- '--sensitivity'; then
  printf '\n%10s %16s %16s %10s\n' "data sets" "perfect us/set" "imperfect us/set" "ratio"
  for count in "${counts[@]}"; do
    [ "$count" -gt 0 ] || continue
    data=$(data_file "$count")
    perfect=()
    imperfect=()
    for ((i = 0; i < runs; i++)); do
      kvalo_args=(--csv "sets_$count.csv")
      run_once "$data" "sets_$count.out" 95
      perfect+=("$wall_us")
      kvalo_args=(--csv "sets_$count.csv" --sensitivity 0.95 --specificity 0.99)
      run_once "$data" "sets_$count.out" 95
      imperfect+=("$wall_us")
    done
    a=$(printf '%s\n' "${perfect[@]}" | median)
    b=$(printf '%s\n' "${imperfect[@]}" | median)
    awk -v n="$count" -v a="$a" -v b="$b" \
      'BEGIN { printf "%10d %16.2f %16.2f %10.2f\n", n, a / n, b / n, b / a }'
    rm -f "sets_$count.out" "sets_$count.csv"
  done
  kvalo_args=()
fi

# Everything but the time of day the header shows.
masked_sha256() { sed 's/^ Time: [^\r]*/ Time: --:-- on --\/--\/--/' "$1" | sha256sum | cut -d' ' -f1; }

data=$(data_file $checksum_count)
for level in 95 -95; do
  run_once "$data" sets_checksum.out "$level"
  echo "sha256 of the $checksum_count-data-set report at level $level: $(masked_sha256 sets_checksum.out)"
done
rm -f sets_checksum.out "sets_$checksum_count.out"
