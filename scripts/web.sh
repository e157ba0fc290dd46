#!/usr/bin/env bash
# Builds the page, kvalo.html: the program compiled to WebAssembly with
# Emscripten (Debian's emscripten package) and put into one self-contained
# HTML file with its style and scripts. Installs what it needs first
# (scripts/setup.sh web).
#
#   bash scripts/web.sh        the page in build-web/kvalo.html
#
# KVALO_WEB_BUILD (default build-web) the build directory; KVALO_JOBS the
# parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh web
build=${KVALO_WEB_BUILD:-build-web}
# Debian's acorn module lies where Debian's Node looks for modules, which a
# Node from elsewhere does not.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVALO_WERROR=ON >/dev/null
cmake --build "$build" -j "${KVALO_JOBS:-$(nproc)}"
echo "web: $build/kvalo.html, $(stat -c %s "$build/kvalo.html") bytes"
