#!/usr/bin/python3
"""The goals' ratios from one run of ambler_bench --benchmark_format=json.

Times only: the goals on instructions are counted by bench/callgrind.sh."""
import json
import sys


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    # A benchmark's median when the run repeated it, else its one run.
    t, medians, counters = {}, {}, {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"]
        elif "aggregate_name" not in b:
            t.setdefault(b["run_name"], b["real_time"])
            counters.setdefault(b["run_name"], b)
    t.update(medians)
    def get(name):
        return t.get(name)
    print("%-44s %10s %8s" % ("benchmark", "us", "ratio"))
    for frame in (100, 1000, 10000):
        for walks in (1, 12):
            # The two floors: the plug-in's own evaluation on arrays, and the bare calls.
            e = get("BM_Evaluate/frame:%d/walks:%d" % (frame, walks))
            f = get("BM_PluginOnArrays/frame:%d/walks:%d" % (frame, walks))
            b = get("BM_BareCalls/frame:%d/walks:%d" % (frame, walks))
            label = "evaluate frame %d walks %d" % (frame, walks)
            if e and f:
                goal = "  (goal <= 2)" if frame == 1000 and walks == 1 else ""
                print("%-44s %10.2f %8.2f x plug-in on arrays (%.2f us)%s" % (label, e, e / f, f, goal))
            if e and b:
                print("%-44s %10s %8.2f x bare calls (%.2f us)" % ("", "", e / b, b))
    for frame in (1000, 10000):
        name = "BM_KeyedSpeedReads/frame:%d" % frame
        r = get(name)
        if r:
            print("%-44s %10.2f %8.2f ns a read" % ("keyed Speed reads 2 .. %d" % frame, r,
                                                     r * 1000 / counters[name]["reads"]))
    p = get("BM_Playthrough/iterations:1")
    if p:
        print("%-44s %10.0f %8.2f us an evaluation (ms in all)" % ("playthrough of 14,400 frames", p,
                                                                     p * 1000 / 14401))
    for kind, label in (("BM_Crowd", "demo crowd"), ("BM_RigCrowd", "rig crowd")):
        one = get(kind + "/characters:1")
        for n in (1, 10, 100, 1000):
            c = get(kind + "/characters:%d" % n)
            if c and one:
                print("%-44s %10.2f %8.2f x one character%s" % ("%s %d: per character" % (label, n), c / n, c / n / one,
                                                                "  (goal <= 1.2)" if n == 100 else ""))
    for n in (1, 100, 1000):
        m = counters.get("BM_CrowdMemory/characters:%d/iterations:1" % n)
        if m:
            print("%-44s %10.1f %8.3f MB a character%s" % ("demo crowd %d: peak MB" % n, m["peak_MB"],
                                                             m["MB_per_character"],
                                                             "  (goal <= 0.25)" if n == 1000 else ""))
    base = get("BM_Unrelated/objects:0")
    for n in (0, 1000, 10000):
        u = get("BM_Unrelated/objects:%d" % n)
        if u and base:
            print("%-44s %10.2f %8.2f x none%s" % ("one character, %d unrelated objects" % n, u, u / base,
                                                   "  (goal <= 1.1)" if n == 10000 else ""))
    sib = get("BM_Markers/markers:2000/chained:0")
    for name, label in (("BM_Markers/markers:23/chained:1", "23 chained markers"),
                        ("BM_Markers/markers:2000/chained:0", "2000 sibling markers"),
                        ("BM_Markers/markers:2000/chained:1", "2000 chained markers")):
        m = get(name)
        if m and sib:
            print("%-44s %10.2f %8.2f x 2000 siblings%s" % (label, m, m / sib,
                                                            "  (goal <= 1.2)" if name.endswith("2000/chained:1") else ""))


main()
