#!/usr/bin/env bash
# Builds what the demo needs and runs it: `kalvern demo` with its defaults.
#   bash scripts/demo.sh [OUTPUT_FOLDER]      (default: demo-out in the tree)
# On a fresh Debian machine it first installs what is missing (as root,
# without prompts, through scripts/setup.sh); what is there is skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/demo-out}

if [ -f "$root/scripts/setup.sh" ]; then
  bash "$root/scripts/setup.sh"
else
  need=()
  for p in cmake ninja-build g++ pkg-config libcli11-dev libcairo2-dev googletest; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || need+=("$p")
  done
  if [ "${#need[@]}" -gt 0 ]; then
    sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
  fi
fi

# An optimised build without sanitizers; only the program and the plug-ins.
cd "$root"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kalvern

"$root/build/native-release/kalvern" demo --out "$out"
echo
echo "The 3D view: $out/demo.html (open it in a browser); as glTF: $out/demo.glb"
echo "The picture of the walk: $out/demo.png (and $out/demo.svg)"
echo "Every frame as CSV: $out/demo.csv; the saved scene: $out/demo.scene"
