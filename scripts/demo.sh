#!/usr/bin/env bash
# Builds what the demo needs and runs it: `kalvern demo` with its defaults.
#   bash scripts/demo.sh [OUTPUT_FOLDER]      (default: demo-out in the tree)
# On a fresh Debian machine it first installs what is missing (as root,
# without prompts): scripts/setup.sh holds the one package list; what is
# there is skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/demo-out}

bash "$root/scripts/setup.sh"

# An optimised build without sanitizers; only the program and the plug-ins.
cd "$root"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kalvern

"$root/build/native-release/kalvern" demo --out "$out"
echo
echo "The 3D view: $out/demo.html (open it in a browser); as glTF: $out/demo.glb"
echo "The picture of the walk: $out/demo.png (and $out/demo.svg)"
echo "Every frame as CSV: $out/demo.csv; the saved scene: $out/demo.scene"
