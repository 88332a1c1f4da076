#!/usr/bin/python3
"""A second reader of the exported glTF file: assimp.  `assimp dump` writes the
file's node tree and animation keys as XML; every object of the CSV must be a
node with one key per recorded frame, and its world position and orientation,
composed through the glTF hierarchy, must match the CSV's at every frame.

    assimp_check.py FILE.glb FILE.csv [--fps 24] [--tolerance 1e-5]
"""
import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def trs(t, q, s):
    x, y, z, w = q
    n = math.sqrt(x * x + y * y + z * z + w * w) or 1.0
    x, y, z, w = x / n, y / n, z / n, w / n
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    return [[r[i][0] * s[0], r[i][1] * s[1], r[i][2] * s[2], t[i]] for i in range(3)] + [[0, 0, 0, 1]]


def host_rotation(h, p, b):
    """Ry(heading) Rx(pitch) Rz(bank): the host's order."""
    ch, sh, cp, sp, cb, sb = math.cos(h), math.sin(h), math.cos(p), math.sin(p), math.cos(b), math.sin(b)
    ry = [[ch, 0, sh], [0, 1, 0], [-sh, 0, ch]]
    rx = [[1, 0, 0], [0, cp, -sp], [0, sp, cp]]
    rz = [[cb, -sb, 0], [sb, cb, 0], [0, 0, 1]]
    m3 = lambda a, c: [[sum(a[i][k] * c[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return m3(m3(ry, rx), rz)


def numbers(text):
    return [float(v) for v in text.split()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("glb")
    ap.add_argument("csv")
    ap.add_argument("--fps", type=float, default=24.0)
    ap.add_argument("--tolerance", type=float, default=1e-5)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "dump.assxml")
        run = subprocess.run(["assimp", "dump", args.glb, out], capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(out):
            sys.exit(f"assimp dump failed ({run.returncode}):\n{run.stdout}{run.stderr}")
        root = ET.parse(out).getroot()

    parent, static = {}, {}

    def walk(node, up):
        name = node.get("name")
        static[name] = [numbers(line) for line in node.find("Matrix4").text.strip().splitlines()]
        parent[name] = up
        kids = node.find("NodeList")
        for child in (kids.findall("Node") if kids is not None else []):
            walk(child, name)

    walk(root.find(".//Scene/Node"), None)
    anim = root.find(".//AnimationList/Animation")
    ticks = float(anim.get("tick_cnt")) if anim is not None else 1.0
    keys = {}
    for na in (anim.findall(".//NodeAnim") if anim is not None else []):
        def key_list(tag):
            return [(float(k.get("time")), numbers(k.text)) for k in na.findall(f"{tag}List/{tag}")]
        keys[na.get("node")] = (key_list("PositionKey"), key_list("RotationKey"), key_list("ScalingKey"))

    rows = {}
    frames = []
    with open(args.csv, newline="") as f:
        for r in csv.DictReader(f):
            fr = float(r["frame"])
            if not frames or frames[-1] != fr:
                frames.append(fr)
            rows.setdefault(r["object"], []).append(r)
    if sorted(set(frames)) != frames:
        sys.exit("the CSV's frames are not in order: this check reads one key per frame")

    def local(name, k):
        if name not in keys:
            return static[name]
        pos, rot, sca = keys[name]
        s = sca[min(k, len(sca) - 1)][1] if sca else (1, 1, 1)
        return trs(pos[min(k, len(pos) - 1)][1], rot[min(k, len(rot) - 1)][1], s)

    worst_pos = worst_rot = 0.0
    failures = []
    for name, obj_rows in rows.items():
        if name not in static:
            failures.append(f"{name}: no node of that name")
            continue
        if name not in keys:
            failures.append(f"{name}: no animation keys")
            continue
        pos, rot, _ = keys[name]
        if len(pos) != len(frames) or len(rot) != len(frames):
            failures.append(f"{name}: {len(pos)} position and {len(rot)} rotation keys for {len(frames)} frames")
            continue
        for k, r in enumerate(obj_rows):
            want_t = frames[k] / args.fps
            if abs(pos[k][0] / ticks - want_t) > 1e-4:
                failures.append(f"{name}: key {k} at {pos[k][0] / ticks} s, not {want_t} s")
                break
            m = [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
            chain = []
            n = name
            while n is not None:
                chain.append(n)
                n = parent[n]
            for n in reversed(chain):
                m = mat_mul(m, local(n, k))
            want = [float(r["x"]), float(r["y"]), float(r["z"])]
            d = max(abs(m[i][3] - want[i]) for i in range(3))
            worst_pos = max(worst_pos, d)
            if d > args.tolerance:
                failures.append(f"{name} at frame {r['frame']}: glTF {[m[i][3] for i in range(3)]}, CSV {want}")
            rw = host_rotation(float(r["heading"]), float(r["pitch"]), float(r["bank"]))
            dr = max(abs(m[i][j] - rw[i][j]) for i in range(3) for j in range(3))
            worst_rot = max(worst_rot, dr)
            if dr > 10 * args.tolerance:
                failures.append(f"{name} at frame {r['frame']}: its world orientation differs by {dr}")
    print(f"{args.glb}: {len(rows)} objects x {len(frames)} frames through assimp; largest position difference "
          f"{worst_pos:.3g}, largest orientation difference {worst_rot:.3g}")
    for f in failures[:20]:
        print("  " + f)
    sys.exit(1 if failures else 0)


main()
