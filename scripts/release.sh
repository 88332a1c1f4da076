#!/usr/bin/env bash
# Makes the release zip, Ambler-<version>-windows.zip, from a fresh clone:
# installs what is missing (scripts/setup.sh), builds Ambler64.dll (win64
# preset) and Gaitline.dll (win32 preset) in build trees of their own without
# the tests, and runs CPack in the win32 tree, which picks up the win64 tree's
# DLL.  The zip lands in build/release/ (AMBLER_BUILD_ROOT moves it;
# AMBLER_JOBS sets the parallel jobs of the builds, default: all processors).
#   bash scripts/release.sh
# In the developer build trees the same zip is made by
#   cmake --build --preset win64 && cmake --build --preset win32 --target package
# (in build/win32/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=${AMBLER_BUILD_ROOT:-$root/build}/release
bash scripts/setup.sh

for p in win64 win32; do
  echo "=== $p"
  cmake --preset "$p" -B "$out/$p" -DAMBLER_TESTS=OFF >/dev/null
  cmake --build "$out/$p" -j "${AMBLER_JOBS:-$(nproc)}"
done
cmake --build "$out/win32" --target package
zip=$(ls "$out"/win32/Ambler-*-windows.zip)
cp "$zip" "$out/"
echo
echo "The release: $out/$(basename "$zip")"
unzip -l "$out/$(basename "$zip")"
