#!/usr/bin/env bash
# Installs what building and testing Ambler needs on Debian 12: the native
# and MinGW-w64 compilers, Wine for 32- and 64-bit programs, GoogleTest,
# Google Benchmark, CLI11 and cairo. Runs as root (or through sudo) without
# prompts; what is already installed is skipped, so a second run is quick and
# needs no network.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libbenchmark-dev libcli11-dev libcairo2-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup.sh: root is needed to install: ${missing[*]}" >&2
    exit 1
  fi
}

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ "$need_i386" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  echo "setup.sh: everything is installed"
  exit 0
fi

if [ "$need_i386" -eq 1 ]; then
  echo "setup.sh: adding the i386 architecture (32-bit Wine)"
  as_root dpkg --add-architecture i386
fi
echo "setup.sh: installing ${missing[*]}"
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}"
echo "setup.sh: done"
