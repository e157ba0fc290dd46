#!/usr/bin/env bash
# The HTML page in a real browser. Builds kvalo, makes pages with --html from
# the examples and from a hostile data file (labels with markup, a data set
# of 50 sizes, one of a single size, an improbable outcome, the three cases)
# in both modes, and renders each in headless Chromium:
#   - the browser logs no error (nothing fetched, nothing refused);
#   - its DOM holds one plot per data set, and the labels as escaped text;
#   - a screenshot's plot is drawn (band, curve and points);
#   - printed to PDF on A4 and on Letter, each data set is whole on one page,
#     two to a page where they fit, each panel of the forest plot (120 data
#     sets make three) has a page of its own, every page is numbered and names
#     the data file and the time of the run, and no text is below 8 pt.
# Chromium is Debian's `chromium` on PATH, or KVALO_CHROMIUM. The pages,
# screenshots and PDFs stay in build-html/ (KVALO_HTML_BUILD).
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/../.."
root=$PWD

# What the check needs beside the build; Chromium only when no other is set.
extra=(poppler-utils python3 fonts-dejavu-core)
chromium=${KVALO_CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || extra+=(chromium)
bash scripts/setup.sh build "${extra[@]}"
chromium=${KVALO_CHROMIUM:-$(command -v chromium)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kvalo >/dev/null
kvalo=$root/build/kvalo
check="python3 $root/scripts/ci/html_check.py"
work=${KVALO_HTML_BUILD:-$root/build-html}
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A fresh profile for every start, and no sandbox only where root has to go without.
browse() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local flags=(--headless --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync
    --user-data-dir="$profile" --enable-logging=stderr --v=0)
  [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
  timeout 120 "$chromium" "${flags[@]}" "$@"
  rm -rf "$profile"
}

# Whatever the page made the browser report: console messages, loads
# attempted or refused. The system bus and GPU chatter of a headless start is
# not the page's.
page_errors() {
  grep -E 'CONSOLE|Failed to load|ERR_|Refused|Uncaught|Not allowed to load' || true
}

# 50 sizes: seeds 1 ... 50, 20 samples each, positives rising with the size.
fifty_sizes() {
  echo "Fifty sizes </td></tr></table> from 1 to 50 seeds"
  echo 50
  seq 1 50 | tr '\n' ' '; echo
  for i in $(seq 1 50); do echo -n "$(( (i * 20 + 25) / 50 )) "; done; echo
  for _ in $(seq 1 50); do echo -n "20 "; done; echo
  echo ":"
}

{
  printf '<script>alert(1)</script> lot 1\n3\n100 400 1000\n1 4 8\n10 10 10\n:\n'
  printf '</svg></section><b>bold</b> & "quoted" '"'"'lot'"'"' \xe9t\xe9, clean\n'
  printf '3\n100 400 1000\n0 0 0\n10 10 10\n:\n'
  printf 'Heavy <!-- lot --> every sample positive\n2\n10 100\n5 5\n5 5\n:\n'
  fifty_sizes
  printf 'One row only &amp; nothing to test\n1\n100\n3\n10\n:\n'
  printf 'Improbable 0-0-3 <img src=x onerror=alert(2)>\n3\n1000 100 10\n0 0 3\n3 3 3\n:\n'
} >hostile.dat
hostile_texts=(
  '&lt;script&gt;alert(1)&lt;/script&gt; lot 1'
  '&lt;/svg&gt;&lt;/section&gt;&lt;b&gt;bold&lt;/b&gt; &amp; "quoted" '"'"'lot'"'"' été, clean'
  'Heavy &lt;!-- lot --&gt; every sample positive'
  'Fifty sizes &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt; from 1 to 50 seeds'
  'One row only &amp;amp; nothing to test'
  'Improbable 0-0-3 &lt;img src=x onerror=alert(2)&gt;'
  'no test: one sample size'
  'Improbable outcome'
)

# 120 data sets: the forest plot in three panels.
for _ in $(seq 1 20); do cat "$root/examples/seeds.dat"; echo; done >many_sets.dat

# name, data file, level, data sets in it, the most pages they may print on
# (two to a page; the hostile file's 50 sizes take a page alone, and push
# the data set before them onto a page of its own)
pages=(
  "seeds $root/examples/seeds.dat 95 6 3"
  "dilution $root/examples/dilution.dat -95 4 2"
  "all_negative $root/examples/all_negative.dat -95 1 1"
  "all_positive $root/examples/all_positive.dat 95 1 1"
  "hostile_seeds hostile.dat 95 6 4"
  "hostile_density hostile.dat -99 6 4"
  "many many_sets.dat 95 120 60"
)

for entry in "${pages[@]}"; do
  read -r name data level sets most_pages <<<"$entry"
  echo "html: $name"
  cp "$data" "$name.dat"
  printf '%s\n%s\n%s\n' "$name.dat" "$name.out" "$level" | "$kvalo" --html "$name.html" >/dev/null
  url="file://$work/$name.html"

  browse --dump-dom "$url" >"$name.dom.html" 2>"$name.dom.log"
  texts=()
  [[ $name == hostile_* ]] && texts=("${hostile_texts[@]}")
  $check dom "$name.dom.html" "$sets" "${texts[@]}"

  browse --hide-scrollbars --window-size=1200,1000 --screenshot="$work/$name.png" "$url" \
    2>"$name.shot.log" >/dev/null
  $check screenshot "$name.png"

  for paper in A4 Letter; do
    sed "s|</head>|<style>@page{size:$paper}</style></head>|" "$name.html" >"$name.$paper.html"
    browse --no-pdf-header-footer --print-to-pdf="$work/$name.$paper.pdf" \
      "file://$work/$name.$paper.html" 2>"$name.$paper.log" >/dev/null
    $check pdf "$name.$paper.pdf" "$sets" "$name.dat" "$most_pages"
  done

  errors=$(cat "$name".*log | page_errors)
  if [ -n "$errors" ]; then
    echo "html: the browser reported errors on $name.html:" >&2
    echo "$errors" >&2
    exit 1
  fi
done

# The README's picture (docs/html-section.png): the seed lots' first data
# set, as a reader sees it.
$check excerpt seeds.html section.html 1
browse --hide-scrollbars --window-size=1000,540 --screenshot="$work/section.png" \
  "file://$work/section.html" 2>/dev/null >/dev/null
$check screenshot section.png
echo "html: all pages rendered and checked; pictures and PDFs in $work"
