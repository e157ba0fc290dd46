#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a fixed time with a
# fixed seed, side by side. Fails on any crash, leak, sanitizer
# report or input that takes over a second; the input that did it is kept in
# the build dir's fuzz-artifacts/.
#
#   bash fuzz/run.sh                 60 s per target
#   bash fuzz/run.sh 3600            an hour per target
#   KVALO_FUZZ_CORPUS=dir bash fuzz/run.sh 3600
#                                    keep what the runs learn in dir/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${KVALO_FUZZ_BUILD:-build-fuzz}
targets=(field_editing reader table_reader run html command_line)

bash scripts/setup.sh fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DKVALO_FUZZ=ON -DKVALO_TESTS=OFF -DKVALO_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${KVALO_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=${KVALO_FUZZ_CORPUS:-$work/corpus}
artifacts=$PWD/$build/fuzz-artifacts
mkdir -p "$artifacts"

# Whole data files seed the reader and the run: the examples, every data
# file of the tests, faulty ones included, and fuzz/seeds, whose values lie
# at the ends of the ranges.
seeds=$work/seeds
mkdir -p "$seeds/field_editing" "$seeds/reader" "$seeds/table_reader" "$seeds/run" "$seeds/html"
# Numbered, as data files of the same name stand in several test folders.
count=0
while IFS= read -r -d '' file; do
  count=$((count + 1))
  cp "$file" "$seeds/reader/$count.dat"
done < <(find examples tests fuzz/seeds -name '*.dat' -type f -print0 2>/dev/null)
# Tables seed the table reader: the examples, the tests' and fuzz/seeds'.
count=0
while IFS= read -r -d '' file; do
  count=$((count + 1))
  cp "$file" "$seeds/table_reader/$count.csv"
done < <(find examples tests fuzz/seeds -name '*.csv' -type f -print0 2>/dev/null)
cp -rT "$seeds/reader" "$seeds/run"
cp -rT "$seeds/reader" "$seeds/html"
# Argument lists for the command line, a NUL byte after each argument: the
# README's examples and the forms of a value.
mkdir -p "$seeds/command_line"
count=0
for arguments in 'seeds.dat' '-o r.out -l 99 d.dat' '--density -o - d' '-o r.out --csv - d.dat' \
  '--csv c.csv --html h.html --extended d.dat' '--csv=c.csv -ox.out -l95 -- d.dat' \
  '--csv --extended d.dat' '-o -- --csv= d.dat e.dat'; do
  count=$((count + 1))
  # shellcheck disable=SC2086 # split into the arguments on purpose
  printf '%s\0' $arguments >"$seeds/command_line/$count"
done

for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
  dictionary=()
  case $target in
    field_editing) ;;
    table_reader) dictionary=(-dict=fuzz/table.dict) ;;
    command_line) dictionary=(-dict=fuzz/command_line.dict) ;;
    *) dictionary=(-dict=fuzz/data_file.dict) ;;
  esac
  # A data file of 8 KB holds dozens of data sets; the second's timeout is
  # far above any sound input's time.
  "$build/fuzz/fuzz_$target" -seed=1 -max_total_time="$seconds" -timeout=1 \
    -detect_leaks=1 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
    "${dictionary[@]}" -artifact_prefix="$artifacts/$target-" "$corpus/$target" "$seeds/$target" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "fuzz_$target: ${runs:-?} executions in ${seconds} s, nothing found"
  else
    failed=1
    echo "fuzz_$target FAILED; its log ends:"
    tail -n 60 "$work/$target.log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "The inputs that failed are in $artifacts"
  exit 1
fi
