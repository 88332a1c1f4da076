#!/usr/bin/env bash
# Instructions of one evaluation at frame 100 under callgrind, and how they
# divide between the plug-in's own code and the host.  Counts only what runs
# inside Host::evaluate, so loading and building the scene do not count.
#   bench/callgrind.sh [build dir, default build/native-release] [benchmark]
# The benchmark defaults to the demo's character with its two sample walks
# (BM_Crowd/characters:1); BM_RigCrowd/characters:1 is the benchmark rig.
# BM_PluginOnArrays/frame:100/walks:1 counts the floor instead: the plug-in's
# evaluation with its host calls answered from an array, no host at all.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/native-release}
filter=${2:-BM_Crowd/characters:1}
bench=$build/ambler_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
toggle='kvh::Host::evaluate(double)'
case $filter in BM_PluginOnArrays*) toggle='*evaluate_on_arrays(*' ;; esac
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" --collect-atstart=no \
  "--toggle-collect=$toggle" \
  "$bench" "--benchmark_filter=$filter\$" --benchmark_min_time=0.5 >"$out/log" 2>&1 ||
  { cat "$out/log"; exit 1; }
/usr/bin/python3 - "$out/cg.out" <<'PY'
import re, sys
names, objs = {}, {}
def name(table, text):
    m = re.match(r"\((\d+)\)(?: (.*))?", text)
    if not m:
        return text
    if m.group(2) is not None:
        table[m.group(1)] = m.group(2)
    return table.get(m.group(1), "?")
by_obj, total, calls = {}, 0, 0
ob = fn = cfn = None
pending_calls = None
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if line.startswith("ob="):
        ob = name(objs, line[3:])
    elif line.startswith("fn="):
        fn = name(names, line[3:])
    elif line.startswith("cob="):
        name(objs, line[4:])
    elif line.startswith("cfn="):
        cfn = name(names, line[4:])
    elif line.startswith("calls="):
        pending_calls = int(line[6:].split()[0])
    elif line and (line[0].isdigit() or line[0] in "+-*"):
        parts = line.split()
        if len(parts) < 2:
            continue
        ir = int(parts[1])
        if pending_calls is not None:  # the inclusive cost of a call: not this function's own
            # the plug-in's access function: once per instance and evaluation
            if cfn and re.search(r"(^|::)access_callback\(", cfn):
                calls += pending_calls
            pending_calls = None
            continue
        total += ir
        by_obj[ob] = by_obj.get(ob, 0) + ir
plugin = sum(v for k, v in by_obj.items() if re.search(r"(ambler|gaitline)\.so$", k or ""))
calls = max(calls, 1)
print("evaluations counted:      %d" % calls)
print("instructions per evaluation: %.0f" % (total / calls))
print("  the plug-in's own code:  %.0f (%.1f %%)" % (plugin / calls, 100.0 * plugin / max(total, 1)))
print("  the host and the rest:   %.0f (%.1f %%)" % ((total - plugin) / calls, 100.0 * (total - plugin) / max(total, 1)))
rest = sorted(((v, (k or "?").rsplit("/", 1)[-1]) for k, v in by_obj.items()
               if not re.search(r"(ambler|gaitline)\.so$", k or "")), reverse=True)
print("    by file: " + ", ".join("%s %.0f" % (n, v / calls) for v, n in rest[:4]))
PY
