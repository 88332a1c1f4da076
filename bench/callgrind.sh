#!/usr/bin/env bash
# Instructions of the steady evaluations of one benchmark under callgrind,
# and how they divide between the plug-in's own code and the host.  Counts
# only what runs inside the function every counted evaluation goes through
# (steady_evaluate in bench/walk_bench.cpp): never the first evaluation
# (the keys' indexing, the plug-in's setup), the scene's making or the
# evaluation a benchmark makes with the call log on.
#   bench/callgrind.sh [build dir, default build/native-release] [benchmark]
# The benchmark defaults to the demo's character with its two sample walks
# (BM_Crowd/characters:1); BM_RigCrowd/characters:1 is the benchmark rig,
# BM_Evaluate/frame:1000/walks:1 one walk at frame 1,000 and
# BM_Playthrough/iterations:1 a whole shot.
# BM_PluginOnArrays/frame:100/walks:1 counts the plug-in on arrays instead:
# the plug-in's evaluation with its host calls answered from an array, no
# host at all.  BM_KeyedSpeedReads/frame:1000 counts the keyed Speed reads
# of the stride clock, a read at a time.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/native-release}
filter=${2:-BM_Crowd/characters:1}
bench=$build/ambler_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
toggle='*steady_evaluate(*'
case $filter in
  BM_PluginOnArrays*) toggle='*evaluate_on_arrays(*' ;;
  BM_KeyedSpeedReads*) toggle='*speed_reads(*' ;;
esac
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" --collect-atstart=no \
  "--toggle-collect=$toggle" \
  "$bench" "--benchmark_filter=$filter\$" --benchmark_min_time=0.5 >"$out/log" 2>&1 ||
  { cat "$out/log"; exit 1; }
/usr/bin/python3 - "$out/cg.out" "$out/log" <<'PY'
import re, sys
names, objs = {}, {}
def name(table, text):
    m = re.match(r"\((\d+)\)(?: (.*))?", text)
    if not m:
        return text
    if m.group(2) is not None:
        table[m.group(1)] = m.group(2)
    return table.get(m.group(1), "?")
by_obj, total = {}, 0
ob = fn = cfn = None
call_cost = False
# The host's own share of the Speed reads: the inclusive cost of the calls
# speed_reads makes into the served fxChannelsGet.
host_reads = host_read_cost = 0
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if line.startswith("ob="):
        ob = name(objs, line[3:])
    elif line.startswith("fn="):
        fn = name(names, line[3:])
    elif line.startswith("cfn="):
        cfn = name(names, line[4:])
    elif line.startswith("cob="):
        name(objs, line[4:])
    elif line.startswith("calls="):
        call_cost = int(line[6:].split()[0])
    elif line and (line[0].isdigit() or line[0] in "+-*"):
        parts = line.split()
        if len(parts) < 2:
            continue
        if call_cost:  # the inclusive cost of a call: not this function's own
            if fn and cfn and "speed_reads(" in fn and "Wrap<&kvh::fx::fxChannelsGet," in cfn:
                host_reads += call_cost
                host_read_cost += int(parts[1])
            call_cost = False
            continue
        total += int(parts[1])
        by_obj[ob] = by_obj.get(ob, 0) + int(parts[1])
# What the counted functions did, as the benchmark tells it at exit.
m = re.search(r"counted: (\d+) evaluations, (\d+) instances, (\d+) reads", open(sys.argv[2]).read())
evaluations, instances, reads = (int(x) for x in m.groups()) if m else (0, 0, 0)
plugin = sum(v for k, v in by_obj.items() if re.search(r"(ambler|gaitline)\.so$", k or ""))
rest = sorted(((v, (k or "?").rsplit("/", 1)[-1]) for k, v in by_obj.items()
               if not re.search(r"(ambler|gaitline)\.so$", k or "")), reverse=True)
print("instructions counted:        %d" % total)
if reads:
    print("keyed Speed reads counted:   %d" % reads)
    print("instructions per read:       %.1f (the loop's own few included)" % (total / reads))
    if host_reads:
        print("  in the host:               %.1f (inside fxChannelsGet, over %d calls)" % (host_read_cost / host_reads,
                                                                                        host_reads))
    sys.exit(0)
evaluations, instances = max(evaluations, 1), max(instances, 1)
print("evaluations counted:         %d, %.0f instance%s each" % (evaluations, instances / evaluations,
                                                               "s" if instances > evaluations else ""))
print("instructions per evaluation: %.0f" % (total / evaluations))
if instances > evaluations:
    print("instructions per instance:   %.0f" % (total / instances))
print("  the plug-in's own code:    %.0f (%.1f %%)" % (plugin / instances, 100.0 * plugin / max(total, 1)))
print("  the host and the rest:     %.0f (%.1f %%)" % ((total - plugin) / instances, 100.0 * (total - plugin) / max(total, 1)))
print("    by file: " + ", ".join("%s %.0f" % (n, v / instances) for v, n in rest[:4]))
PY
