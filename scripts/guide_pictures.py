#!/usr/bin/env python3
"""Remakes every picture the documents show, with the figures it is drawn from.

    guide_pictures.py --kalvern KALVERN --work DIR (--write | --check) [--node NODE]

Each picture comes from one run below: a script of docs/guide (or examples/)
run by `kalvern run`, or `kalvern demo`; the 3D view's screenshot from the
demo's viewer page in headless Chromium (scripts/guide_screenshot.mjs).
Beside each picture NAME.png is NAME.figures.txt: the numbers it is drawn
from (the recorded walk, sampled, and its measures; the panel's settings; the
view's frame and numbers), rounded to what a picture can show.  README's
summary of the demo is the demo's summary.

--write puts the pictures, their figures, the README summary and
pictures-made-with.txt (what drew them) into the tree; scripts/guide-pictures.sh
does that.  --check (the docs.pictures test) compares them with the tree: the
figures always, the pictures pixel for pixel where this machine draws with what
drew the committed ones (pixels differ with the fonts, cairo or the browser).
It also fails when a document shows a picture no run makes, or a picture of
the tree is shown by no document.
"""
import argparse
import csv
import difflib
import filecmp
import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MADE_WITH = 'docs/guide/pictures-made-with.txt'
README_SUMMARY = '<!-- the demo\'s summary.txt: scripts/guide-pictures.sh writes it, docs.pictures checks it -->'

# Every run, the pictures it makes (file in its output folder -> place in the
# tree) and how each picture's figures are made: "walk" from the CSV beside
# it, "panel" from the scene saved beside it, "view" from the viewer page.
RUNS = [
    {'name': 'rig-walk', 'args': ['run', 'docs/guide/rig-walk.kvs'],
     'pictures': {'panel.png': ('docs/guide/panel.png', 'panel'),
                  'walk.png': ('docs/guide/walk.png', 'walk'),
                  'end-of-markers.png': ('docs/guide/end-of-markers.png', 'walk'),
                  'speed.png': ('docs/guide/speed.png', 'walk')}},
    {'name': 'any-object', 'args': ['run', 'docs/guide/any-object.kvs'],
     'pictures': {'any-object.png': ('docs/guide/any-object.png', 'walk')}},
    {'name': 'captured-walk', 'args': ['run', 'examples/captured_walk.kvs'],
     'pictures': {'captured_walk.png': ('docs/guide/captured_walk.png', 'walk')}},
    {'name': 'demo', 'args': ['demo'],
     'pictures': {'demo.png': ('docs/demo.png', 'walk')},
     # The viewer page at a frame mid-stride.
     'shots': {'demo-3d.png': ('demo.html', 80, 'docs/guide/demo-3d.png')},
     'summary': 'summary.txt'},
]

# What draws the pictures: cairo (with the fonts) for kalvern's, Chromium for
# the screenshots.  Pixels are compared only where all of it is the same.
PACKAGES = {
    'kalvern': ['libcairo2', 'libpixman-1-0', 'libfreetype6', 'libfontconfig1', 'libpng16-16', 'zlib1g',
                'fonts-dejavu-core'],
    'browser': ['chromium', 'libfreetype6', 'libfontconfig1', 'fonts-dejavu-core'],
}


def run(cmd, **kw):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if p.returncode != 0:
        sys.exit(f'guide_pictures.py: {" ".join(cmd)} failed ({p.returncode}):\n{p.stdout}')
    return p.stdout


def renderers():
    """One line per kind of picture: the packages that draw it and the fonts."""
    def version(pkg):
        try:
            # One line per architecture installed (Wine brings the 32-bit ones too).
            p = subprocess.run(['dpkg-query', '-W', '-f', '${Version}\n', pkg], capture_output=True, text=True)
            found = sorted(set(p.stdout.split())) if p.returncode == 0 else []
            return ','.join(found) or 'none'
        except OSError:
            return 'unknown'
    try:
        fonts = subprocess.run(['fc-match', 'sans-serif'], capture_output=True, text=True).stdout.strip()
    except OSError:
        fonts = 'unknown'
    # pixman and the browser's software GL pick their code by the processor's
    # vector instructions, which may round differently.
    try:
        flags = next((l.split(':', 1)[1].split() for l in open('/proc/cpuinfo') if l.startswith('flags')), [])
    except OSError:
        flags = []
    cpu = ','.join(f for f in ('sse4_1', 'sse4_2', 'avx', 'avx2', 'fma', 'avx512f') if f in flags) or 'unknown'
    return {kind: ' '.join(f'{p}={version(p)}' for p in pkgs) + f' sans-serif="{fonts}" cpu={cpu}'
            for kind, pkgs in PACKAGES.items()}


def read_made_with(path):
    out = {}
    if os.path.exists(path):
        for line in open(path, encoding='utf-8'):
            if ':' in line and not line.startswith('#'):
                kind, _, what = line.partition(':')
                out[kind.strip()] = what.strip()
    return out


def number(text, places):
    if text == '':
        return '-'
    v = float(text)
    r = round(v, places)
    return f'{0.0 if r == 0 else r:.{places}f}'  # no "-0.0000"


def summary_lines(text):
    """The summary without its time per frame (which the machine sets), and
    with a value below 1e-9 written 0 without its frame (rounding noise)."""
    out = []
    for line in text.strip().split('\n'):
        if line.startswith('time per frame'):
            continue
        m = re.match(r'^([^:]+:\s+)(-?[0-9.]+(?:e[-+]?[0-9]+)?)( \(frame [0-9.]+\))?$', line)
        if m and abs(float(m.group(2))) < 1e-9:
            line = m.group(1) + '0'
        out.append(line)
    return out


def walk_figures(csv_path, summary):
    """The recorded walk as the picture draws it: about 25 sampled frames of
    the Master, the body and the feet, and the walk's measures."""
    rows = {}
    frames = []
    with open(csv_path, newline='') as f:
        for r in csv.DictReader(f):
            frame = float(r['frame'])
            if not frames or frames[-1] != frame:
                frames.append(frame)
            if r['role'] in ('Master', 'Body', 'FootL', 'FootR'):
                rows[(frame, r['role'])] = r
    step = max(1, math.ceil(len(frames) / 25))
    picked = frames[::step]
    if picked[-1] != frames[-1]:
        picked.append(frames[-1])
    every = 'every frame' if step == 1 else f'every {step}th frame, and the last'
    out = [f'{len(frames)} frames recorded, {frames[0]:g} to {frames[-1]:g}; shown: {every}',
           '',
           'frame  Master x, z, heading | body height | left foot x, y, z, fade | right foot x, y, z, fade']
    for frame in picked:
        def cols(role, names, places=4):
            r = rows.get((frame, role))
            return ' '.join(number(r[n], places) if r else '?' for n in names)
        out.append(f'{frame:5g}  {cols("Master", ["x", "z", "heading"])} | {cols("Body", ["y"])} | '
                   f'{cols("FootL", ["x", "y", "z"])} {cols("FootL", ["fade"], 3)} | '
                   f'{cols("FootR", ["x", "y", "z"])} {cols("FootR", ["fade"], 3)}')
    if summary is not None:
        out += ['', 'measures (summary):'] + ['  ' + line for line in summary_lines(summary)]
    return out


def panel_figures(kalvern, scene):
    """The settings the panel shows: the instances' data as the plug-in reads it back."""
    text = run([kalvern, 'inspect', scene])
    lines = text.split('\n')
    start = next((i for i, l in enumerate(lines) if l.startswith('instances')), len(lines))
    return [l.rstrip() for l in lines[start:] if l.strip()]


def view_figures(shown):
    out = [f'frame {shown["frame"]}',
           'Master at ' + ' '.join(number(str(v), 4) for v in shown['master'])]
    out += [f'{name}: {value}' for name, value in shown['numbers']]
    return out


def header(picture, run_entry):
    how = ' '.join(run_entry['args'])
    return [f'# The figures {os.path.basename(picture)} is drawn from, made with it by `kalvern {how}`',
            '# (bash scripts/guide-pictures.sh makes both; the docs.pictures test checks them).']


def shown_pictures():
    """Every picture the documents show (README.md and docs/*.md), by its place in the tree."""
    shown = {}
    for doc in ['README.md'] + sorted(glob.glob('docs/*.md', root_dir=ROOT)):
        text = open(os.path.join(ROOT, doc), encoding='utf-8').read()
        for m in re.finditer(r'!\[[^\]]*\]\(\s*([^)\s]+\.png)', text):
            place = os.path.normpath(os.path.join(os.path.dirname(doc), m.group(1)))
            shown.setdefault(place, doc)
    return shown


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--kalvern', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--node', default='node')
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument('--write', action='store_true')
    mode.add_argument('--check', action='store_true')
    a = ap.parse_args()
    kalvern = os.path.abspath(a.kalvern)
    work = os.path.abspath(a.work)
    # The work folder is emptied first: only one this script made (or an empty one).
    mark = os.path.join(work, '.guide-pictures')
    if os.path.isdir(work) and os.listdir(work) and not os.path.exists(mark):
        sys.exit(f'guide_pictures.py: {work} holds files this script did not make; give an empty or new folder')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    open(mark, 'w').close()

    made = {}  # place in the tree -> (remade picture, its figures, kind of renderer)
    shots = []
    for r in RUNS:
        out = os.path.join(work, r['name'])
        print(f'== kalvern {" ".join(r["args"][:2])}', flush=True)
        run([kalvern] + r['args'] + ['--out', out], cwd=ROOT)
        summary = open(os.path.join(out, r['summary'])).read() if 'summary' in r else None
        for file, (place, kind) in r['pictures'].items():
            picture = os.path.join(out, file)
            stem = os.path.splitext(picture)[0]
            if kind == 'walk':
                figures = walk_figures(stem + '.csv', summary)
            else:
                figures = panel_figures(kalvern, stem + '.scene')
            made[place] = (picture, header(place, r) + [''] + figures, 'kalvern')
        for file, (page, frame, place) in r.get('shots', {}).items():
            shots.append((r, os.path.join(out, page), frame, os.path.join(out, file), place))
        if summary is not None:
            made['README.md'] = (None, summary.strip().split('\n'), None)
    if shots:
        print('== the 3D view in headless Chromium', flush=True)
        args = [str(x) for (_, page, frame, shot, _) in shots for x in (page, frame, shot)]
        lines = run([a.node, os.path.join(ROOT, 'scripts/guide_screenshot.mjs')] + args).strip().split('\n')
        states = {s['shot']: s for s in (json.loads(l) for l in lines if l.startswith('{'))}
        for r, page, frame, shot, place in shots:
            made[place] = (shot, header(place, r) + [f'# The viewer page {os.path.basename(page)} at frame {frame}, '
                                                    '1000 x 700.', ''] + view_figures(states[shot]), 'browser')

    now = renderers()
    if a.write:
        return write(made, now)
    return check(made, now, work)


def figures_path(place):
    return os.path.splitext(place)[0] + '.figures.txt'


def readme_block(text):
    """README's summary block: the indented lines after the marker, as found."""
    lines = text.split('\n')
    if README_SUMMARY not in lines:
        return None, lines
    i = lines.index(README_SUMMARY) + 1
    while i < len(lines) and lines[i].strip() == '':
        i += 1
    j = i
    while j < len(lines) and lines[j].startswith('    '):
        j += 1
    return (i, j), lines


def write(made, now):
    for place, (picture, figures, _) in sorted(made.items()):
        if place == 'README.md':
            path = os.path.join(ROOT, 'README.md')
            span, lines = readme_block(open(path, encoding='utf-8').read())
            if span is None:
                sys.exit(f'README.md has no line "{README_SUMMARY}" before the demo\'s summary')
            # The time per frame stays as measured for README, not as this run took.
            old = {l.split(':')[0]: l for l in lines[span[0]:span[1]]}
            lines[span[0]:span[1]] = [old.get('    time per frame', '    ' + l) if l.startswith('time per frame')
                                      else '    ' + l for l in figures]
            open(path, 'w', encoding='utf-8').write('\n'.join(lines))
            print('wrote README.md (the demo\'s summary)')
            continue
        target = os.path.join(ROOT, place)
        same = os.path.exists(target) and filecmp.cmp(picture, target, shallow=False)
        shutil.copyfile(picture, target)
        with open(os.path.join(ROOT, figures_path(place)), 'w', encoding='utf-8') as f:
            f.write('\n'.join(figures) + '\n')
        print(f'wrote {place}{" (as it was)" if same else ""} and {figures_path(place)}')
    with open(os.path.join(ROOT, MADE_WITH), 'w', encoding='utf-8') as f:
        f.write('# What drew the pictures of docs/ (scripts/guide-pictures.sh writes this): the docs.pictures\n'
                '# test compares pixels only on a machine that draws with the same, the figures everywhere.\n')
        for kind, what in sorted(now.items()):
            f.write(f'{kind}: {what}\n')
    print(f'wrote {MADE_WITH}')
    return 0


def check(made, now, work):
    problems = []
    notes = []
    then = read_made_with(os.path.join(ROOT, MADE_WITH))
    for kind in sorted(now):
        if then.get(kind) != now[kind]:
            notes.append(f'pixels of the {kind} pictures not compared: this machine draws with\n    {now[kind]}\n'
                         f'  the committed ones were drawn with\n    {then.get(kind, "(not recorded)")}')
    for place, (picture, figures, kind) in sorted(made.items()):
        if place == 'README.md':
            span, lines = readme_block(open(os.path.join(ROOT, 'README.md'), encoding='utf-8').read())
            if span is None:
                problems.append(f'README.md: no line "{README_SUMMARY}" before the demo\'s summary')
                continue
            have = summary_lines('\n'.join(l[4:] for l in lines[span[0]:span[1]]))
            want = summary_lines('\n'.join(figures))
            if have != want:
                problems.append('README.md: the demo\'s summary is not what the demo gives:\n' + diff(have, want))
            continue
        committed = os.path.join(ROOT, figures_path(place))
        remade = os.path.splitext(picture)[0] + '.figures.txt'
        with open(remade, 'w', encoding='utf-8') as f:
            f.write('\n'.join(figures) + '\n')
        have = open(committed, encoding='utf-8').read().rstrip('\n').split('\n') if os.path.exists(committed) else []
        if have != figures:
            problems.append(f'{place}: its figures differ from {figures_path(place)} (remade: {remade}):\n'
                            + diff(have, figures))
        target = os.path.join(ROOT, place)
        if not os.path.exists(target):
            problems.append(f'{place}: not in the tree (remade: {picture})')
        elif then.get(kind) == now[kind] and not filecmp.cmp(picture, target, shallow=False):
            problems.append(f'{place}: the picture differs from what its run makes now (remade: {picture})')

    shown = shown_pictures()
    for place, doc in sorted(shown.items()):
        if place not in made:
            problems.append(f'{doc} shows {place}, which no run of scripts/guide_pictures.py makes')
    for place in sorted(glob.glob('docs/**/*.png', root_dir=ROOT, recursive=True)):
        if place not in shown:
            problems.append(f'{place} is shown by no document (README.md, docs/*.md)')

    for n in notes:
        print('note: ' + n)
    for p in problems:
        print('FAIL ' + p)
    pictures = len([p for p in made if p != 'README.md'])
    if problems:
        print(f'{len(problems)} problem(s) in {pictures} pictures. After a change of the walk or of a picture, '
              'remake them with `bash scripts/guide-pictures.sh`, look at them and commit them.')
        return 1
    print(f'{pictures} pictures, their figures and README\'s summary are what their runs make')
    return 0


def diff(have, want):
    lines = list(difflib.unified_diff(have, want, 'committed', 'remade', n=1, lineterm=''))
    if len(lines) > 40:
        lines = lines[:40] + [f'... ({len(lines) - 40} more lines)']
    return '\n'.join('    ' + l for l in lines)


if __name__ == '__main__':
    sys.exit(main())
