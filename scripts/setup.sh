#!/usr/bin/env bash
# Installs what building and testing Ambler needs on Debian 12: the native
# and MinGW-w64 compilers, Wine for 32- and 64-bit programs, GoogleTest,
# Google Benchmark, CLI11, cairo, tinygltf, assimp, Chromium, and the npm
# packages of tools/node (the glTF validator, playwright-core, three.js). Runs as root (or through sudo) without
# prompts; what is already installed is skipped, so a second run is quick and
# needs no network.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libbenchmark-dev libcli11-dev libcairo2-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386
  libtinygltf-dev nlohmann-json3-dev libstb-dev libassimp-dev assimp-utils
  chromium python3-pefile zip unzip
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

command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
node_packages() {
  # The lock file pins every version; a complete node_modules is kept.
  if [ ! -f "$here/tools/node/node_modules/.package-lock.json" ] ||
     [ "$here/tools/node/package-lock.json" -nt "$here/tools/node/node_modules/.package-lock.json" ]; then
    echo "setup.sh: installing the npm packages of tools/node"
    (cd "$here/tools/node" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ "$need_i386" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  node_packages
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
node_packages
echo "setup.sh: done"
