#!/usr/bin/env bash
# The installed Kvalo: the manual page renders without a warning; `cmake
# --install` into a fresh prefix gives a kvalo that reproduces the installed
# example report, and a manual page that names that prefix's examples; the
# Debian package builds, passes lintian without an error, installs with
# apt-get, runs, and is removed again. Both hold the page kvalo.html, built
# fresh (scripts/web.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh build groff-base man-db dpkg-dev lintian

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both tools print their warnings on standard error and still exit 0.
groff -man -ww -z docs/kvalo.1 2>"$work/groff.txt"
MANWIDTH=80 man --warnings -l docs/kvalo.1 >/dev/null 2>"$work/man.txt"
if [ -s "$work/groff.txt" ] || [ -s "$work/man.txt" ]; then
  cat "$work/groff.txt" "$work/man.txt"
  echo "install: the manual page has warnings"
  exit 1
fi

bash scripts/web.sh >/dev/null
page=$PWD/build-web/kvalo.html
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_TESTS=OFF -DKVALO_PAGE="$page" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kvalo >/dev/null

# Everything but the time of day the header shows.
masked() { sed 's/^ Time: [^\r]*/ Time: --:-- on --\/--\/--/' "$1"; }

# Runs the kvalo at $1 on the examples in $2 and checks its report against
# the one installed beside them.
check_run() {
  local kvalo=$1 examples=$2
  rm -f "$work/seeds.out"
  (cd "$examples" && "$kvalo" -o "$work/seeds.out" seeds.dat)
  if ! cmp -s <(masked "$work/seeds.out") <(masked "$examples/seeds.expected.out"); then
    diff <(masked "$work/seeds.out") <(masked "$examples/seeds.expected.out") | head -20
    echo "install: $kvalo on $examples/seeds.dat does not give seeds.expected.out"
    exit 1
  fi
}

# The installed manual page at $1 is compressed to the most, and names the
# examples' folder $2, which exists.
check_manual() {
  local page=$1 examples=$2
  gzip -t "$page" && gzip -l "$page" >/dev/null
  zcat "$page" | grep -q -F "$examples" || {
    echo "install: $page does not name $examples"
    exit 1
  }
  [ -d "$examples" ] || { echo "install: $examples is not there"; exit 1; }
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/kvalo share/man/man1/kvalo.1.gz share/doc/kvalo/examples/seeds.dat \
  share/doc/kvalo/copyright share/doc/kvalo/changelog.gz share/doc/kvalo/kvalo.html; do
  [ -e "$prefix/$file" ] || { echo "install: $file was not installed"; exit 1; }
done
cmp -s "$prefix/share/doc/kvalo/kvalo.html" "$page" ||
  { echo "install: the installed kvalo.html is not the page just built"; exit 1; }
check_run "$prefix/bin/kvalo" "$prefix/share/doc/kvalo/examples"
check_manual "$prefix/share/man/man1/kvalo.1.gz" "$prefix/share/doc/kvalo/examples"
echo "install: cmake --install into a fresh prefix runs"

(cd "$build" && rm -f kvalo_*.deb && cpack -G DEB >/dev/null)
package=$(ls "$PWD/$build"/kvalo_*.deb)
# Debian's own check of the package: errors fail, the rest is shown.
lintian --fail-on error --tag-display-limit 0 "$package" | tee "$work/lintian.txt"
echo "install: lintian found no error in $(basename "$package")"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if dpkg-query -W kvalo >/dev/null 2>&1; then
  echo "install: a kvalo package is installed already; not replacing it"
  exit 1
fi
trap '"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kvalo >/dev/null; rm -rf "$work"' EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null
check_run /usr/bin/kvalo /usr/share/doc/kvalo/examples
cmp -s /usr/share/doc/kvalo/kvalo.html "$page" ||
  { echo "install: the package's kvalo.html is not the page just built"; exit 1; }
check_manual /usr/share/man/man1/kvalo.1.gz /usr/share/doc/kvalo/examples
/usr/bin/kvalo --version
echo "install: $(basename "$package") installs with apt-get and runs"
