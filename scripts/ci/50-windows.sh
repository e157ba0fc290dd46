#!/usr/bin/env bash
# CI: Kvalo for Windows. Cross-builds kvalo.exe and the tests with MinGW-w64,
# runs the whole suite under Wine, then runs every example through the Linux
# and the Windows build and compares all they write, byte for byte, the
# header's clock line aside (and the last digits of the CSV file's numbers,
# below). Finally checks the README's example, then packs the Windows
# download and lists what it holds.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The cross compiler and Wine without its recommendations (no desktop parts);
# GoogleTest's sources come with the googletest package.
bash scripts/setup.sh test g++-mingw-w64-x86-64-posix wine wine64 googletest python3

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
for data in examples/*.dat examples/*.csv; do
  example=$(basename "$data")
  name=${example%.*}
  # A table's results go beside it under a name of their own.
  results=$name.csv
  [ "$results" != "$example" ] || results=$name.results.csv
  for mode in "${modes[@]}"; do
    # The data file by its full name: for NAME alone Windows finds NAME.DAT,
    # which the HTML page then names, where Linux finds NAME.dat. The report
    # goes to the default NAME.OUT, which no shipped file shares a name with
    # on either file system.
    replies="$example\n\n95\n"
    case $mode in
      file) arguments=(--csv "$results") ;;
      screen)
        replies="$example\n*\n-95\n"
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
    # The Wine start that now and then fails under load leaves no output at
    # all (the program writes its banner first): such a run goes once more.
    if [ "$(cat "$compared/windows/status")" != 0 ] && [ ! -s "$compared/windows/stdout" ] &&
      [ ! -s "$compared/windows/stderr" ]; then
      echo "windows: $name ($mode): Wine started nothing; running it once more"
      run_example "wine $PWD/$build/kvalo.exe" "$compared/windows" "$replies" "${arguments[@]}"
    fi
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

# The README's example on Windows writes examples\seeds.OUT and leaves the
# shipped reference as it was (a second try for a Wine start that failed).
readme_run=$(mktemp -d)
exe=$PWD/$build/kvalo.exe
cp -r examples "$readme_run/examples"
(cd "$readme_run" && wine "$exe" 'examples\seeds.dat' </dev/null) ||
  [ -s "$readme_run/examples/seeds.OUT" ] ||
  (cd "$readme_run" && wine "$exe" 'examples\seeds.dat' </dev/null)
cmp -s "$readme_run/examples/seeds.expected.out" examples/seeds.expected.out &&
  [ -s "$readme_run/examples/seeds.OUT" ] || {
  echo "windows: kvalo examples\\seeds.dat did not leave seeds.expected.out beside its report"
  exit 1
}
rm -rf "$readme_run"

# The download: everything at the top of the ZIP, as the README says, and
# its README.txt the user's one.
(cd "$build" && rm -f kvalo-*.zip && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/kvalo-*.zip)
python3 - "$zip" build-web/kvalo.html <<'CHECK'
import sys, zipfile
names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())
print("windows: " + sys.argv[1] + " holds")
for name in names:
    print("  " + name)
expected = {"kvalo.exe", "README.txt", "kvalo.txt", "examples/seeds.dat",
            "examples/seeds.expected.out", "examples/dilution.dat", "kvalo.html"}
missing = expected - set(names)
if missing:
    sys.exit("windows: the ZIP lacks " + ", ".join(sorted(missing)))
readme = zipfile.ZipFile(sys.argv[1]).read("README.txt").decode("ascii")
if zipfile.ZipFile(sys.argv[1]).read("kvalo.html") != open(sys.argv[2], "rb").read():
    sys.exit("windows: the ZIP's kvalo.html is not the page just built")
if "Development" in readme or "](" in readme or "\r\n" not in readme:
    sys.exit("windows: README.txt is not the user's README with CR LF line ends")
CHECK
