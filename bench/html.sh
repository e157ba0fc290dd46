#!/usr/bin/env bash
# The HTML page's cost in whole runs: bench/run.sh's figures for its file of
# 100,000 data sets first (the report alone, and the runs with --csv and with
# --html beside it), then one more run of the same Release kvalo on the same
# file with --html, for the page's peak resident memory, its size and its
# bytes per data set.
#
#   bash bench/html.sh [COUNT]        default: 100000
#
# KVALO_BENCH_RUNS and KVALO_BENCH_BUILD as for bench/run.sh.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

count=${1:-100000}
build=${KVALO_BENCH_BUILD:-build-bench}

# run.sh also builds kvalo and the data file, and installs /usr/bin/time.
bash bench/run.sh "$count"
cd "$build/data"
printf '%s\nsets_html.out\n95\n' "sets_$count.dat" >replies
if ! /usr/bin/time -v -o time.txt ../kvalo --html sets.html <replies >/dev/null 2>stderr.txt ||
  [ -s stderr.txt ]; then
  echo "kvalo --html failed or wrote on standard error:" >&2
  head -5 stderr.txt >&2
  exit 1
fi
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
bytes=$(stat -c %s sets.html)
awk -v n="$count" -v b="$bytes" -v kb="$rss_kb" \
  'BEGIN { printf "\nwith --html: %.1f MB peak RSS; page %.1f MB, %.0f bytes per data set\n",
           kb / 1024, b / 1e6, b / n }'
rm -f sets_html.out sets.html
