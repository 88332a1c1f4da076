#!/usr/bin/env python3
"""Makes variants of a BVH recording for the converter's tests: the same
person walking slower, cut mid-stride, mirrored, shorter, in centimetres.

    mocap_variants.py RECORDING.bvh OUT_DIR

writes OUT_DIR/NAME.bvh for every variant below and a README.md beside them
that names the source and keeps its acknowledgement.  Standard library only.
"""
import os
import re
import sys

# Each variant: (file name, what it is, the steps that make it).
VARIANTS = [
    ("half_speed", "played at half its speed (every frame interpolated, the same frame rate)",
     [("retime", 2)]),
    ("third_speed", "played at a third of its speed (every frame interpolated, the same frame rate)",
     [("retime", 3)]),
    ("cut_mid_stride", "cut to frames 470 to 660: it starts with the right foot in the air and ends with the left",
     [("cut", 470, 660)]),
    ("mirrored", "mirrored left to right (the joints renamed, X and the rotations about Y and Z negated)",
     [("mirror",)]),
    ("shorter", "a shorter person: every length scaled by 0.8", [("scale", 0.8)]),
    ("centimetres", "counted in centimetres: every length times 100", [("scale", 100.0)]),
    ("thirty_fps", "sampled at 30 frames per second (every fourth frame)", [("every", 4)]),
]


class Bvh:
    def __init__(self, text):
        head, motion = text.split("MOTION", 1)
        self.head = head.rstrip("\n").split("\n")
        lines = [l for l in motion.strip().split("\n") if l.strip()]
        if not lines[0].startswith("Frames:") or not lines[1].startswith("Frame Time:"):
            raise ValueError("not a BVH motion section")
        self.frame_time = float(lines[1].split(":", 1)[1])
        self.frames = [[float(v) for v in l.split()] for l in lines[2:]]
        # What each column of a frame is: "position" (with its axis) or "rotation".
        self.columns = []
        for line in self.head:
            words = line.split()
            if words and words[0] == "CHANNELS":
                self.columns += [w.lower() for w in words[2:]]
        if any(len(f) != len(self.columns) for f in self.frames):
            raise ValueError("a frame does not have one value per channel")

    def text(self):
        out = "\n".join(self.head) + "\nMOTION\n"
        out += "Frames: %d\nFrame Time: %.7f\n" % (len(self.frames), self.frame_time)
        out += "".join(" ".join("%.6f" % v for v in f) + "\n" for f in self.frames)
        return out


def swap_side(name):
    for a, b in (("Left", "Right"), ("Right", "Left")):
        if name.startswith(a):
            return b + name[len(a):]
    if re.match(r"[LR][A-Z]", name):
        return {"L": "R", "R": "L"}[name[0]] + name[1:]
    if re.match(r"[lr]hand", name):
        return {"l": "r", "r": "l"}[name[0]] + name[1:]
    return name


def scale(b, k):
    for i, line in enumerate(b.head):
        words = line.split()
        if words and words[0] == "OFFSET":
            indent = line[: len(line) - len(line.lstrip())]
            b.head[i] = indent + "OFFSET " + " ".join("%.6f" % (float(v) * k) for v in words[1:4])
    for f in b.frames:
        for c, kind in enumerate(b.columns):
            if kind.endswith("position"):
                f[c] *= k


def mirror(b):
    for i, line in enumerate(b.head):
        words = line.split()
        indent = line[: len(line) - len(line.lstrip())]
        if len(words) == 2 and words[0] in ("ROOT", "JOINT"):
            b.head[i] = indent + words[0] + " " + swap_side(words[1])
        elif words and words[0] == "OFFSET":
            x, y, z = (float(v) for v in words[1:4])
            b.head[i] = indent + "OFFSET %.6f %.6f %.6f" % (-x, y, z)
    for f in b.frames:
        for c, kind in enumerate(b.columns):
            if kind in ("xposition", "yrotation", "zrotation"):
                f[c] = -f[c]


def retime(b, k):
    """k times as many frames at the same rate: the motion k times slower."""
    out = []
    for a, z in zip(b.frames, b.frames[1:]):
        for s in range(k):
            u = s / k
            row = []
            for c, kind in enumerate(b.columns):
                d = z[c] - a[c]
                if kind.endswith("rotation"):
                    d -= 360.0 * round(d / 360.0)  # the short way round
                row.append(a[c] + d * u)
            out.append(row)
    out.append(list(b.frames[-1]))
    b.frames = out


def apply(b, step):
    kind = step[0]
    if kind == "retime":
        retime(b, step[1])
    elif kind == "cut":
        b.frames = b.frames[step[1]:step[2]]
    elif kind == "mirror":
        mirror(b)
    elif kind == "scale":
        scale(b, step[1])
    elif kind == "every":
        b.frames = b.frames[:: step[1]]
        b.frame_time *= step[1]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mocap_variants.py RECORDING.bvh OUT_DIR")
    source, out_dir = sys.argv[1], sys.argv[2]
    with open(source) as f:
        text = f.read()
    os.makedirs(out_dir, exist_ok=True)
    readme = ["# Variants of %s\n" % os.path.basename(source),
              "Made by tests/mocap_variants.py from the recording in tests/data/mocap/ for the",
              "converter's tests; each is the same capture changed as its line says.\n"]
    for name, what, steps in VARIANTS:
        b = Bvh(text)
        for step in steps:
            apply(b, step)
        path = os.path.join(out_dir, name + ".bvh")
        with open(path + ".tmp", "w") as f:
            f.write(b.text())
        os.replace(path + ".tmp", path)
        readme.append("- `%s.bvh`: %s." % (name, what))
    ack = os.path.join(os.path.dirname(source), "README.md")
    if os.path.exists(ack):
        with open(ack) as f:
            readme += ["", "The source recording, as its own README says:", "", f.read()]
    with open(os.path.join(out_dir, "README.md"), "w") as f:
        f.write("\n".join(readme))


if __name__ == "__main__":
    main()
