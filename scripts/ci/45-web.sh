#!/usr/bin/env bash
# The page, kvalo.html, in a real browser. Builds it (scripts/web.sh) and the
# command-line program, then runs the browser tests of tests/web/ in Debian's
# headless Chromium, driven through the DevTools protocol by puppeteer-core
# (the version in tests/web/package-lock.json; no browser is downloaded):
# the page's outputs against the command line's, keyboard-only entry, a
# fault, hostile labels, the accessibility tree, a narrow window, and no
# request of any kind. Checks the page's size, and leaves a screenshot of the
# page with a data set entered in build-web/page.png (copied to docs/).
# Chromium is `chromium` on PATH, or KVALO_CHROMIUM.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/../.."
root=$PWD

extra=(fonts-dejavu-core npm)
command -v npm >/dev/null && extra=(fonts-dejavu-core)
[ -n "${KVALO_CHROMIUM:-}" ] || command -v chromium >/dev/null || extra+=(chromium)
bash scripts/setup.sh build "${extra[@]}"
bash scripts/web.sh
page=$root/build-web/kvalo.html

# The page's limit: one file that an e-mail or a shared drive carries easily.
most=1500000
size=$(stat -c %s "$page")
echo "web: kvalo.html is $size bytes (at most $most)"
[ "$size" -le "$most" ] || { echo "web: kvalo.html is larger than $most bytes" >&2; exit 1; }

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${KVALO_JOBS:-$(nproc)}" --target kvalo >/dev/null

cd tests/web
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
KVALO_PAGE=$page KVALO_BINARY=$root/build/kvalo node --test --test-concurrency=1 page.test.mjs
KVALO_PAGE=$page node screenshot.mjs "$root/build-web/page.png"
echo "web: the page passed its browser tests; its screenshot is build-web/page.png"
