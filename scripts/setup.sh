#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing Kvalo.
#   bash scripts/setup.sh [PACKAGE ...]   also the named packages (a CI check's
#                                         own), without their recommendations
set -euo pipefail
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
lacking() {
  for pkg in "$@"; do
    have "$pkg" || echo "$pkg"
  done
}
mapfile -t need < <(lacking cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libboost-math-dev \
  clang libclang-rt-14-dev)
mapfile -t extra < <(lacking "$@")
if [ ${#need[@]} -gt 0 ] || [ ${#extra[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  export DEBIAN_FRONTEND=noninteractive
  [ ${#need[@]} -eq 0 ] || $sudo apt-get install -y -q "${need[@]}"
  [ ${#extra[@]} -eq 0 ] || $sudo apt-get install -y -q --no-install-recommends "${extra[@]}"
fi
