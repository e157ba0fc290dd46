#!/usr/bin/env bash
# CI: Kvalo for Windows. Cross-builds kvalo.exe and the tests with MinGW-w64,
# runs the whole suite under Wine, then runs every example through the Linux
# and the Windows build and compares all they write, byte for byte, the
# header's clock line aside (and the last digits of the CSV file's numbers,
# below). Finally packs the Windows download.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The cross compiler and Wine without its recommendations (no desktop parts);
# GoogleTest's sources come with the googletest package.
bash scripts/setup.sh test g++-mingw-w64-x86-64-posix wine wine64 googletest unzip

jobs=$(nproc)
build=build-windows
# A Wine prefix of its own, made fresh, and no Wine chatter in the outputs.
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
# The ZIP holds the page too, built fresh from these sources.
bash scripts/web.sh >/dev/null
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVALO_WERROR=ON -DKVALO_PAGE="$PWD/build-web/kvalo.html" >/dev/null
cmake --build "$build" -j "$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target kvalo

# ctest's pipes stay open behind a Wine server that a test starts, so the
# server runs, persistent, before the first test and is stopped at the end.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k || true' EXIT
wine cmd /c exit
# Under load a Wine start now and then fails before the test runs (no
# output at all): the failed tests run once more, and are named.
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs"; then
  echo "windows: running the failed tests once more"
  ctest --test-dir "$build" --rerun-failed --output-on-failure
fi

# One example run in a fresh copy of examples/: the program's streams and
# exit status beside the files the run leaves.
run_example() {
  local kvalo=$1 dir=$2 replies=$3
  shift 3
  rm -rf "$dir"
  cp -r examples "$dir"
  local status=0
  (cd "$dir" && printf '%b' "$replies" | $kvalo "$@" >stdout 2>stderr) || status=$?
  echo "$status" >"$dir/status"
  # The clock differs from run to run: hh:mm and the date become #.
  for file in "$dir"/*; do
    sed -i 's/^\( \{0,1\}Time: \)[0-9][0-9]:[0-9][0-9] on [0-9/]*/\1##:## on ##\/##\/##/' "$file"
  done
}

# Every file byte for byte, but for the full-precision numbers of a CSV file:
# the C libraries' exp and log (MinGW's and glibc's) may part in the last bit,
# which the shortest round-trip text shows. Those must agree to 1e-13 of
# their size, the rest of the line to the byte.
same_results() {
  local linux=$1 windows=$2 file name
  [ "$(ls "$linux")" = "$(ls "$windows")" ] || return 1
  for file in "$linux"/*; do
    name=$(basename "$file")
    cmp -s "$file" "$windows/$name" && continue
    case "$name" in *.csv) ;; *) return 1 ;; esac
    awk -F, -v other="$windows/$name" '
      function number(text) { return text ~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/ }
      {
        if ((getline line < other) <= 0) exit 1
        n = split(line, theirs, ",")
        if (n != NF) exit 1
        for (i = 1; i <= NF; i++) {
          if ($i == theirs[i]) continue
          if (!number($i) || !number(theirs[i])) exit 1
          d = $i - theirs[i]; if (d < 0) d = -d
          m = $i < 0 ? -$i : $i
          if (d > 1e-13 * m) exit 1
          parted++
        }
      }
      END { if ((getline line < other) > 0) exit 1; if (parted) print "  " FILENAME ": " parted " numbers part in the last digits" }
    ' "$file" || return 1
  done
}

# Every output the command line offers: the extended report lines and the
# HTML page too, once the program has them.
offers() { "$PWD/build/kvalo" --help 2>/dev/null | grep -q -- "$1"; }

compared=$(mktemp -d)
modes=(file screen)
if offers --extended; then modes+=(extended); fi
if offers --html; then modes+=(html); fi
differences=0
for data in examples/*.dat; do
  name=$(basename "$data" .dat)
  for mode in "${modes[@]}"; do
    # Not the default NAME.OUT: the Windows file system would take
    # examples/seeds.out for it, which Linux keeps apart.
    replies="$name\n${name}_report\n95\n"
    case $mode in
      file) arguments=(--csv "$name.csv") ;;
      screen)
        replies="$name\n*\n-95\n"
        arguments=()
        ;;
      extended) arguments=(--extended) ;;
      html) arguments=(--html "$name.html") ;;
    esac
    run_example "$PWD/build/kvalo" "$compared/linux" "$replies" "${arguments[@]}"
    if [ "$(cat "$compared/linux/status")" != 0 ]; then
      echo "windows: $name ($mode): the Linux build's run failed:"
      head -5 "$compared/linux/stderr"
      differences=$((differences + 1))
      continue
    fi
    run_example "wine $PWD/$build/kvalo.exe" "$compared/windows" "$replies" "${arguments[@]}"
    if same_results "$compared/linux" "$compared/windows"; then
      echo "windows: $name ($mode): $(ls "$compared/linux" | wc -l) files the same"
    else
      echo "windows: $name ($mode) differs:"
      diff -r "$compared/linux" "$compared/windows" | head -20 || true
      differences=$((differences + 1))
    fi
  done
done
rm -rf "$compared"
[ "$differences" -eq 0 ] || {
  echo "windows: $differences example runs differ"
  exit 1
}

(cd "$build" && rm -f kvalo-*.zip && cpack -G ZIP >/dev/null && echo "windows: $(ls kvalo-*.zip)")
zip=$(ls "$build"/kvalo-*.zip)
entry=$(unzip -Z1 "$zip" | grep -E '(^|/)kvalo\.html$' || true)
if [ -z "$entry" ] || ! unzip -p "$zip" "$entry" | cmp -s - build-web/kvalo.html; then
  echo "windows: the ZIP does not hold the page kvalo.html just built"
  exit 1
fi
