#!/usr/bin/env bash
# Builds and tests everything: installs what is missing, builds the native
# (AddressSanitizer + UndefinedBehaviorSanitizer), win64 and win32 presets,
# and runs the test suite natively against ambler.so and gaitline.so, then
# under Wine against Ambler64.dll and Gaitline.dll. Exits non-zero on any
# failure and ends with ctest's summaries.
#   AMBLER_BUILD_ROOT  where the build trees go (default: build/ in the tree)
#   AMBLER_PRESETS     which presets to run (default: "native win64 win32")
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
root=${AMBLER_BUILD_ROOT:-$here/build}
presets=${AMBLER_PRESETS:-native win64 win32}
jobs=$(nproc)
prefix=$root/wineprefix
logs=$root/logs
start=$(date +%s)

bash scripts/setup.sh || { echo "test.sh: setup failed" >&2; exit 1; }
mkdir -p "$root" "$logs"

# The Wine prefix is made while the builds run; its server is started here,
# outside ctest, which would otherwise wait for it forever.
wine_pid=
case " $presets " in
  *" win64 "* | *" win32 "*)
    bash cmake/wine-session.sh start "$prefix" >"$logs/wine-session.log" 2>&1 &
    wine_pid=$!
    ;;
esac
stop_wine() { [ -n "$wine_pid" ] && bash cmake/wine-session.sh stop "$prefix"; }
trap stop_wine EXIT

build_one() {
  local p=$1 dir=$root/$1
  cmake --preset "$p" -B "$dir" -DAMBLER_WINEPREFIX="$prefix" >"$logs/$p-configure.log" 2>&1 || {
    tail -n 40 "$logs/$p-configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" >"$logs/$p-build.log" 2>&1 || {
    grep -E -A 12 'FAILED:|error:' "$logs/$p-build.log" | head -n 80; return 1; }
}

declare -A status
failed=0
wine_ready=
for p in $presets; do
  rm -f "$logs/$p-"*.log
  echo "=== $p: configure and build ($jobs jobs)"
  t0=$(date +%s)
  if build_one "$p"; then
    status[$p]="built in $(( $(date +%s) - t0 )) s"
  else
    status[$p]="BUILD FAILED (see $logs/$p-build.log)"
    failed=1
  fi
  echo "=== $p: ${status[$p]}"
done

for p in $presets; do
  case ${status[$p]} in BUILD*) continue ;; esac
  dir=$root/$p
  if [ "$p" != native ] && [ -z "$wine_ready" ]; then
    wine_ready=1
    wait "$wine_pid" || { echo "test.sh: Wine prefix failed:"; cat "$logs/wine-session.log"; }
  fi
  echo "=== $p: ctest"
  t0=$(date +%s)
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error --timeout 1500 \
    2>&1 | tee "$logs/$p-ctest.log"
  rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+% tests passed' "$logs/$p-ctest.log" | tail -n 1)
  status[$p]="${summary:-ctest gave no summary} ($(( $(date +%s) - t0 )) s)"
  [ "$rc" -eq 0 ] || { failed=1; status[$p]="FAILED: ${status[$p]}"; }
done

# The fuzz targets, each for a short bounded time from the seed corpus, in a
# native clang build of their own (AMBLER_FUZZ_SECONDS, default 30; 0 skips).
# The walk file's share goes two thirds to the import through "Add Walk" and
# one third to its reader alone, which runs far more inputs per second.
fuzz_seconds=${AMBLER_FUZZ_SECONDS:-30}
case " $presets " in *" native "*) ;; *) fuzz_seconds=0 ;; esac
if [ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null 2>&1; then
  reader_seconds=$(( fuzz_seconds / 3 > 0 ? fuzz_seconds / 3 : 1 ))
  echo "=== fuzz: build, then run each file's targets for $fuzz_seconds s"
  fdir=$root/fuzz
  if cmake -S . -B "$fdir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
       -DAMBLER_SANITIZE=ON -DAMBLER_FUZZ=ON -DAMBLER_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       >"$logs/fuzz-configure.log" 2>&1 &&
     cmake --build "$fdir" -j "$jobs" --target walk_file_fuzz walk_reader_fuzz scene_file_fuzz mocap_core_fuzz mocap_bvh_fuzz \
       >"$logs/fuzz-build.log" 2>&1; then
    status[fuzz]="no findings in $fuzz_seconds s per target (the walk file's two share theirs)"
    for t in walk_file walk_reader scene_file mocap_core mocap_bvh; do
      seeds=$t seconds=$fuzz_seconds
      case $t in
        walk_file) seconds=$(( fuzz_seconds - reader_seconds > 0 ? fuzz_seconds - reader_seconds : 1 )) ;;
        walk_reader) seeds=walk_file seconds=$reader_seconds ;;
      esac
      mkdir -p "$fdir/corpus-$t"
      "$fdir/${t}_fuzz" "$fdir/corpus-$t" "fuzz/corpus/$seeds" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=4096 -artifact_prefix="$fdir/" >"$logs/fuzz-$t.log" 2>&1 ||
        { status[fuzz]="FAILED: $t (see $logs/fuzz-$t.log)"; failed=1; }
      grep -E '^Done [0-9]+ runs' "$logs/fuzz-$t.log" | sed "s/^/fuzz $t: /"
    done
  else
    status[fuzz]="BUILD FAILED (see $logs/fuzz-build.log)"
    failed=1
  fi
fi

echo
echo "=== summary ($(( $(date +%s) - start )) s in all)"
for p in $presets; do
  printf '%-7s %s\n' "$p" "${status[$p]}"
  if [ -f "$logs/$p-ctest.log" ]; then
    sed -n '/^The following tests FAILED/,/^Errors while running/p' "$logs/$p-ctest.log" |
      grep -E '^[[:space:]]+[0-9]+ - ' || true
  fi
done
[ -n "${status[fuzz]:-}" ] && printf '%-7s %s\n' fuzz "${status[fuzz]}"
exit $failed
