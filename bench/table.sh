#!/usr/bin/env bash
# Tables beside the classic data file: the same data sets (bench/generate_data.cpp,
# fixed seed) as a classic data file and as a table of counts, one row per
# size; and, for a hundredth of them, as a table of samples, one row per sample.
# Prints for each file
# - the reading alone (bench/read_data.cpp, every data set read and checked,
#   nothing analysed): the files read in turn, so that they meet the same load
#   on a shared machine, the median of RUNS, data sets a second, and the peak
#   resident memory of one reading;
# - whole runs of a Release kvalo (the report written to a file, the replies
#   piped in as bench/run.sh gives them): the median
#   wall time of RUNS, data sets a second, and the peak resident memory;
# then checks that the table's report is the classic file's but for the
# header's data-file name and time.
#
#   bash bench/table.sh [COUNT]        default: 1000000
#
# KVALO_BENCH_RUNS (default 5) timed runs per file; KVALO_BENCH_BUILD (default
# build-bench) the build directory, whose data/ keeps the generated files;
# KVALO_JOBS (default: all cores) the jobs of the build.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

count=${1:-1000000}
samples_count=$((count / 100))
runs=${KVALO_BENCH_RUNS:-5}
build=${KVALO_BENCH_BUILD:-build-bench}

bash scripts/setup.sh test time

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_BENCH=ON -DKVALO_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KVALO_JOBS:-$(nproc)}" \
  --target kvalo kvalo_generate_data kvalo_read_data >/dev/null
kvalo=$PWD/$build/kvalo
generator=$PWD/$build/bench/kvalo_generate_data
reader=$PWD/$build/bench/kvalo_read_data
work=$PWD/$build/data
mkdir -p "$work"
cd "$work"

# Makes file $1 with the generator's arguments $2..., again when the generator is newer.
generated() {
  local file=$1
  shift
  if [ ! -e "$file" ] || [ "$generator" -nt "$file" ]; then
    "$generator" "$@" >"$file.tmp" 2>/dev/null
    mv "$file.tmp" "$file"
  fi
}
classic=sets_$count.dat
counts=sets_$count.csv
samples=samples_$samples_count.csv
classic_small=sets_$samples_count.dat
generated "$classic" "$count"
generated "$counts" --table counts "$count"
generated "$samples" --table samples "$samples_count"
generated "$classic_small" "$samples_count"

peak_kb() { awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Reading alone, median of $runs, files read in turn:"
printf '%-24s %10s %10s %11s %14s %9s %14s\n' file "data sets" rows "size (MB)" "median (s)" \
  "sets/s" "peak RSS (MB)"
"$reader" -r "$runs" "$classic" "$counts" "$classic_small" "$samples" >reading.txt
while read -r file sets sizes median least; do
  /usr/bin/time -v -o time.txt "$reader" "$file" >/dev/null
  rows=$(($(wc -l <"$file") - 1))
  [ "${file##*.}" = csv ] || rows=-
  awk -v f="$file" -v n="$sets" -v r="$rows" -v b="$(stat -c %s "$file")" -v s="$median" \
    -v kb="$(peak_kb)" \
    'BEGIN { printf "%-24s %10d %10s %11.1f %14.4f %9.0f %14.1f\n", f, n, r, b / 1e6, s, n / s, kb / 1024 }'
done <reading.txt
awk 'NR == 1 { c = $4 } NR == 2 { t = $4 } NR == 3 { cs = $4 } NR == 4 { s = $4 }
  END { printf "table of counts / classic: %.2f of the throughput; table of samples / classic: %.2f\n", c / t, cs / s }' \
  reading.txt

# One whole run of kvalo on $1, the report to $2, the replies piped in as
# bench/run.sh gives them (the dialogue gives no warnings); sets wall_us, or
# rss_kb under memory=1.
memory=0
run_once() {
  printf '%s\n%s\n95\n' "$1" "$2" >replies
  rm -f "$2"
  local status=0 start end
  if [ "$memory" -eq 1 ]; then
    /usr/bin/time -v -o time.txt "$kvalo" <replies >stdout.txt 2>stderr.txt || status=$?
    rss_kb=$(peak_kb)
  else
    start=${EPOCHREALTIME/./}
    "$kvalo" <replies >stdout.txt 2>stderr.txt || status=$?
    end=${EPOCHREALTIME/./}
    wall_us=$((end - start))
  fi
  if [ "$status" -ne 0 ] || [ -s stderr.txt ]; then
    echo "kvalo ended with status $status on $1:" >&2
    head -5 stderr.txt >&2
    exit 1
  fi
}

echo
echo "Whole runs, median of $runs, files run in turn:"
printf '%-24s %10s %14s %9s %14s\n' file "data sets" "median (s)" "sets/s" "peak RSS (MB)"
files=("$classic" "$counts" "$classic_small" "$samples")
declare -A walls rss
for file in "${files[@]}"; do
  memory=1
  run_once "$file" "$file.out"
  rss[$file]=$rss_kb
  walls[$file]=""
done
memory=0
for ((i = 0; i < runs; i++)); do
  for file in "${files[@]}"; do
    run_once "$file" "$file.out"
    walls[$file]+="$wall_us "
  done
done
for file in "${files[@]}"; do
  sets=$(awk -v f="$file" '$1 == f { print $2 }' reading.txt)
  wall=$(printf '%s\n' ${walls[$file]} | median)
  awk -v f="$file" -v n="$sets" -v us="$wall" -v kb="${rss[$file]}" \
    'BEGIN { printf "%-24s %10d %14.4f %9.0f %14.1f\n", f, n, us / 1e6, n / (us / 1e6), kb / 1024 }'
done

# The report but for the header's data-file line and time.
masked() { sed -e 's/^ Time: [^\r]*/ Time: --/' -e 's/^ Datafile: [^\r]*/ Datafile: --/' "$1" | sha256sum; }
for pair in "$classic $counts" "$classic_small $samples"; do
  set -- $pair
  if [ "$(masked "$1.out")" = "$(masked "$2.out")" ]; then
    echo "$2 gives the report of $1"
  else
    echo "$2 does NOT give the report of $1" >&2
    exit 1
  fi
done
rm -f ./*.out time.txt stdout.txt stderr.txt reading.txt replies
