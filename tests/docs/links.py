#!/usr/bin/env python3
"""Checks that the documents of a folder lead only to what the folder holds.

    links.py ROOT DOC... [--forbid REGEX REASON]... [--names-all DOC] [--targets REGEX]

For every Markdown DOC (a path relative to ROOT): each link and picture
([text](target), ![alt](target), <scheme:...>, [id]: target) that is not a web
address leads to a file inside ROOT, and a link's #anchor to a heading of the
document it leads to.  For every plain-text DOC: each file name it mentions
(NAME.dll, NAME.md, NAME.txt, NAME.png, FOLDER\\) is inside ROOT.  Code spans
and fenced code are not read as links.

--forbid REGEX REASON: no DOC matches REGEX (case-sensitive); REASON says why.
--names-all DOC: DOC names every entry at the top of ROOT.
--targets REGEX: every link leads to a path (from ROOT) that REGEX matches
whole, so a document can be held to what a subset of ROOT has (the release
zip's guide to its pictures).

Exits with 1 and one line per problem, "DOC:LINE: ...", when one is found.
"""
import os
import re
import sys
import unicodedata

INLINE = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)')
AUTOLINK = re.compile(r'<([a-zA-Z][a-zA-Z0-9+.-]*:[^>\s]*)>')
REFERENCE = re.compile(r'^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$')
HEADING = re.compile(r'^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$')
SCHEME = re.compile(r'^[a-zA-Z][a-zA-Z0-9+.-]*:')
MENTION = re.compile(r'(?<![\w.\\/-])((?:[\w-]+[\\/])*[\w-]+\.(?:dll|md|txt|png))(?![\w-])')
FOLDER = re.compile(r'(?<![\w.\\/-])([\w-]+)\\(?![\w\\])')


def prose_lines(text, spans=False):
    """The document's lines with fenced code blanked and code spans removed
    (with spans=True kept, their backticks dropped)."""
    out = []
    fence = None
    for line in text.split('\n'):
        m = re.match(r'^ {0,3}(`{3,}|~{3,})', line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            out.append('')
            continue
        if m:
            fence = m.group(1)
            out.append('')
            continue
        out.append(re.sub(r'(`+)((?:(?!\1).)+?)\1', r'\2' if spans else ' ', line))
    return out


def slug(heading):
    """The anchor a heading gets on the usual Markdown sites."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)  # a link's text
    text = re.sub(r'[`*_]', '', text).strip().lower()
    kept = ''.join(c for c in text if c in ' -' or unicodedata.category(c)[0] in 'LN')
    return kept.replace(' ', '-')


def anchors(path):
    seen = {}
    out = set()
    with open(path, encoding='utf-8') as f:
        for line in prose_lines(f.read(), spans=True):
            m = HEADING.match(line)
            if not m:
                continue
            s = slug(m.group(1))
            n = seen.get(s, 0)
            seen[s] = n + 1
            out.add(s if n == 0 else f'{s}-{n}')
    return out


def inside(root, path):
    real_root = os.path.realpath(root)
    real = os.path.realpath(path)
    return real == real_root or real.startswith(real_root + os.sep)


def check_markdown(root, doc, lines, problems, targets_re=None):
    here = os.path.dirname(os.path.join(root, doc))
    for number, line in enumerate(lines, 1):
        targets = [m.group(1) for m in INLINE.finditer(line)]
        targets += [m.group(1) for m in AUTOLINK.finditer(line)]
        m = REFERENCE.match(line)
        if m:
            targets.append(m.group(1))
        for target in targets:
            if SCHEME.match(target):
                continue
            path, _, anchor = target.partition('#')
            full = os.path.normpath(os.path.join(here, path)) if path else os.path.join(root, doc)
            where = f'{doc}:{number}'
            if not inside(root, full):
                problems.append(f'{where}: the link {target} leads out of {root}')
            elif not os.path.exists(full):
                problems.append(f'{where}: the link {target} leads to nothing ({os.path.relpath(full, root)} is not there)')
            elif anchor and full.endswith('.md') and anchor not in anchors(full):
                problems.append(f'{where}: the link {target}: {os.path.relpath(full, root)} has no heading #{anchor}')
            elif targets_re and not targets_re.fullmatch(os.path.relpath(full, root)):
                problems.append(f'{where}: the link {target} leads to {os.path.relpath(full, root)}, '
                                f'which is not one of {targets_re.pattern}')


def check_mentions(root, doc, lines, problems):
    here = os.path.dirname(os.path.join(root, doc))
    for number, line in enumerate(lines, 1):
        names = [(m.group(1), False) for m in MENTION.finditer(line)]
        names += [(m.group(1), True) for m in FOLDER.finditer(line)]
        for name, folder in names:
            path = os.path.normpath(os.path.join(here, name.replace('\\', '/')))
            ok = os.path.isdir(path) if folder else os.path.isfile(path)
            if not ok or not inside(root, path):
                shown = name + ('\\' if folder else '')
                problems.append(f'{doc}:{number}: names {shown}, which {root} does not hold')


def main(argv):
    forbid = []
    names_all = []
    targets_re = None
    docs = []
    args = list(argv)
    if not args:
        sys.exit(__doc__)
    root = args.pop(0)
    while args:
        a = args.pop(0)
        if a == '--forbid':
            forbid.append((re.compile(args.pop(0)), args.pop(0)))
        elif a == '--names-all':
            names_all.append(args.pop(0))
        elif a == '--targets':
            targets_re = re.compile(args.pop(0))
        else:
            docs.append(a)
    problems = []
    texts = {}
    for doc in docs:
        path = os.path.join(root, doc)
        if not os.path.isfile(path):
            problems.append(f'{doc}: not in {root}')
            continue
        with open(path, encoding='utf-8') as f:
            texts[doc] = f.read()
        lines = prose_lines(texts[doc]) if doc.endswith('.md') else texts[doc].split('\n')
        if doc.endswith('.md'):
            check_markdown(root, doc, lines, problems, targets_re)
        else:
            check_mentions(root, doc, lines, problems)
        for regex, reason in forbid:
            for number, line in enumerate(texts[doc].split('\n'), 1):
                m = regex.search(line)
                if m:
                    problems.append(f'{doc}:{number}: "{m.group(0)}": {reason}')
    for doc in names_all:
        text = texts.get(doc, '')
        for entry in sorted(os.listdir(root)):
            folder = os.path.isdir(os.path.join(root, entry))
            if not re.search(r'(?<![\w.-])' + re.escape(entry) + (r'\\' if folder else r'(?![\w-])'), text):
                shown = entry + ('\\' if folder else '')
                problems.append(f'{doc}: does not name {shown}, which {root} holds')
    for p in problems:
        print(p)
    print(f'{len(docs)} document(s) in {root}: {len(problems)} problem(s)')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
