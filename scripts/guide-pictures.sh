#!/usr/bin/env bash
# Makes every picture the documents show again, with the figures each is
# drawn from (docs/**/NAME.figures.txt) and README's summary of the demo:
# the scripts docs/guide/*.kvs and examples/captured_walk.kvs, `kalvern demo`
# and its 3D view in headless Chromium (scripts/guide_pictures.py says which
# run makes which picture).  Run by an optimised native kalvern, built here if
# needed.  Run it after a change of the walk or of a picture, look at the
# pictures (git diff shows what changed in their figures) and commit them; the
# docs.pictures test fails until they are what their runs make.
#   bash scripts/guide-pictures.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kalvern ambler gaitline >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/guide_pictures.py --kalvern build/native-release/kalvern --work "$work" --write
