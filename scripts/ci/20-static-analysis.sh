#!/usr/bin/env bash
# Static analysis: clang-tidy and cppcheck over the compile database, and
# clang-format over every C++ file. Any finding fails CI.
#   sources  src/ less the unit tests, headers under src/ included: .clang-tidy
#   tests    the unit tests beside the sources, tests/, bench/, fuzz/: the same
#            checks less the few that tests/.clang-tidy leaves out
# The compile database comes from a clang configuration of its own (nothing is
# built): clang-tidy parses as clang does, and the g++-only options of the
# normal build would be unknown to it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# Debian's clang-tidy package brings run-clang-tidy; clang-tidy-14 alone names it run-clang-tidy-14.
bash scripts/setup.sh test clang clang-tidy cppcheck clang-format
tidy=run-clang-tidy
command -v "$tidy" >/dev/null || tidy=run-clang-tidy-14
jobs=${KVALO_JOBS:-$(nproc)}  # fewer on a shared machine
step=$SECONDS
elapsed() { echo "static analysis: $1 took $((SECONDS - step)) s"; step=$SECONDS; }

# The .clang-tidy's list of left-out checks and its Checks must agree.
named=$(sed -n 's/^#   \(-\{0,1\}[A-Za-z0-9.-]*\(, [A-Za-z0-9.-]*\)*\):.*/\1/p' .clang-tidy tests/.clang-tidy |
  tr ',' '\n' | tr -d ' ' | sort)
left_out=$(sed -n 's/^  -\([A-Za-z0-9.-]*\),\{0,1\}$/\1/p' .clang-tidy tests/.clang-tidy | sort)
if [ "$named" != "$left_out" ]; then
  echo "static analysis: every left-out check needs its one-line reason in the comment above it:"
  diff <(echo "$left_out") <(echo "$named") || true
  exit 1
fi

build=build-analysis
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKVALO_BENCH=ON >/dev/null
cmake -S . -B "$build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKVALO_FUZZ=ON -DKVALO_TESTS=OFF >/dev/null
elapsed "configuring"

# File names are matched as regular expressions: the root's own characters are
# taken literally, so a clone under some other src/ directory matches nothing more.
here=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
relaxed=$(sed -n '/^Checks:/,/^[A-Za-z]/p' tests/.clang-tidy | sed -n 's/^  \(-[A-Za-z0-9.-]*\),\{0,1\}$/\1/p' |
  paste -sd, -)

# Runs clang-tidy on the files of a compile database that match a pattern; on a
# finding shows each with its source line, from the log that keeps them all.
tidy() {
  local log=$1
  shift
  "$tidy" -quiet -j "$jobs" "$@" >"$log" 2>&1 && return
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A2 '(error|warning): .*\]$'
  echo "static analysis: clang-tidy finds the above (all of its output: $log)"
  exit 1
}
tidy "$build/tidy-sources.log" -p "$build" -header-filter="^$here/src/" "^$here/src/(?!.*_test\.cpp$)"
elapsed "clang-tidy on the sources"
tests_filter="^$here/(src|tests|bench|fuzz)/"
tidy "$build/tidy-tests.log" -p "$build" -header-filter="$tests_filter" -checks="$relaxed" \
  "^$here/src/.*_test\.cpp$|^$here/(tests|bench)/"
tidy "$build/tidy-fuzz.log" -p "$build-fuzz" -header-filter="$tests_filter" -checks="$relaxed" \
  "^$here/fuzz/"
elapsed "clang-tidy on the tests, benchmarks and fuzz targets"

mkdir -p "$build/cppcheck" "$build-fuzz/cppcheck"
cppcheck_options=(--library=googletest --enable=warning,style,performance,portability
  --inline-suppr --suppressions-list=scripts/ci/cppcheck-suppressions.txt
  --suppress=missingIncludeSystem --error-exitcode=1 --quiet -j "$jobs")
cppcheck "${cppcheck_options[@]}" --project="$build/compile_commands.json" \
  --cppcheck-build-dir="$build/cppcheck"
cppcheck "${cppcheck_options[@]}" --project="$build-fuzz/compile_commands.json" \
  --cppcheck-build-dir="$build-fuzz/cppcheck" --file-filter="fuzz/*"
elapsed "cppcheck"

# Every file, not only those a commit changed: the tree is clean, so a check of
# all of it costs a second and cannot miss a file that a merge brought in.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
elapsed "clang-format"
