#!/usr/bin/env bash
# Installs what a Debian machine lacks for one use of Kvalo, and nothing more:
#
#   bash scripts/setup.sh build [PACKAGE ...]   cmake, a C++ compiler, make and
#                                               the header-only libraries
#   bash scripts/setup.sh test [PACKAGE ...]    build, then GoogleTest, GoogleMock
#                                               and Google Benchmark
#   bash scripts/setup.sh fuzz [PACKAGE ...]    build, then clang and its fuzzing
#                                               runtime, under the name this
#                                               release gives it
#   bash scripts/setup.sh web [PACKAGE ...]     build, then Emscripten and the acorn
#                                               module its optimiser runs on Node,
#                                               for the page (scripts/web.sh)
#   bash scripts/setup.sh --list SET            the packages of SET; installs nothing
#
# Further PACKAGEs are added to the set. As root it runs apt-get itself, as
# another user through sudo when there is one; otherwise it names the missing
# packages and stops with status 1.
set -euo pipefail

build=(cmake g++ make libboost-math-dev libcli11-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev)
web=(emscripten node-acorn)

list_only=false
if [ "${1:-}" = --list ]; then
  list_only=true
  shift
fi
set_name=${1:-}
[ $# -gt 0 ] && shift
case $set_name in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  fuzz) wanted=("${build[@]}" clang) ;;
  web) wanted=("${build[@]}" "${web[@]}") ;;
  *)
    echo "usage: bash scripts/setup.sh [--list] build|test|fuzz|web [PACKAGE ...]" >&2
    exit 2
    ;;
esac
wanted+=("$@")

if $list_only; then
  [ "$set_name" = fuzz ] && wanted+=("(clang's fuzzing runtime: libclang-rt-N-dev or libclang-common-N-dev)")
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# libFuzzer's runtime is there when clang links a fuzz target.
fuzzer_links() {
  command -v clang++ >/dev/null || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null
}

# The package of clang's fuzzing runtime for the clang this release installs:
# libclang-rt-N-dev from LLVM 15 on (and in some releases for 14),
# libclang-common-N-dev before.
fuzzer_runtime() {
  local major candidate
  major=$(apt-cache show --no-all-versions clang 2>/dev/null |
    sed -n 's/^Depends:.*clang-\([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] || return 1
  for candidate in "libclang-rt-$major-dev" "libclang-common-$major-dev"; do
    if apt-cache show --no-all-versions "$candidate" 2>/dev/null | grep -q '^Package:'; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

need=()
for pkg in "${wanted[@]}"; do
  have "$pkg" || need+=("$pkg")
done
probe_runtime=false
if [ "$set_name" = fuzz ] && ! fuzzer_links; then probe_runtime=true; fi
if [ ${#need[@]} -eq 0 ] && ! $probe_runtime; then exit 0; fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    missing=("${need[@]}")
    $probe_runtime && missing+=("$(fuzzer_runtime || echo "clang's fuzzing runtime (libclang-rt-N-dev)")")
    echo "Kvalo needs these Debian packages; install them as root, then run this again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# The variable is passed through sudo's clean environment by env.
apt() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
apt update -q
if $probe_runtime; then
  runtime=$(fuzzer_runtime) || {
    echo "No package of clang's fuzzing runtime found for this release's clang." >&2
    exit 1
  }
  need+=("$runtime")
fi
apt install -y -q --no-install-recommends "${need[@]}"
