#!/usr/bin/env bash
# Makes the pictures of the user guide (docs/guide/*.png) by running the
# guide's scripts (docs/guide/*.kvs) with an optimised native kalvern, built
# here if needed.  Run it after a change of the walk, then look at the pictures
# and commit them.
#   bash scripts/guide-pictures.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kalvern >/dev/null
kalvern=$root/build/native-release/kalvern
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in docs/guide/*.kvs; do
  echo "== $script"
  "$kalvern" run "$script" --out "$work" | grep -E '^wrote .*\.png$' || true
done
# Only the pictures go into the tree; the scripts' other files (the sample
# walks they import) stay in the scratch folder.
cp "$work"/*.png docs/guide/
ls docs/guide/*.png
