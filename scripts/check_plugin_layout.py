#!/usr/bin/env python3
"""Checks the plug-in's inner layout (usage: check_plugin_layout.py [plugin-dir]).

1. Includes run one way: frame/entry.cpp and the resolver at the top, then
   panel/, tools/, walk/, data/; a folder includes only the folders below
   it.  From frame/ the lower folders take only the headers that carry no
   code of the module: the HostApi table (host_api.h), the flavour constants
   (flavour.h) and the binary interface.
2. Every function or variable with external linkage that a .cpp defines is
   declared in the header of the same name beside it.

Only includes that resolve to a file inside the plug-in's folder are
checked.  Prints each breach and exits 1 when there is one."""
import os
import re
import sys

ORDER = ['panel', 'tools', 'walk', 'data']  # each may include those after it
FRAME_FOR_ALL = {'host_api.h', 'flavour.h', 'kalvern_abi.h', 'host_functions.def'}

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'plugin'))
sources = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs
                 if f.endswith(('.cpp', '.h')))
breaches = []


def folder_of(path):
    return os.path.relpath(path, root).split(os.sep)[0]


def include_allowed(src, target):
    a, b = folder_of(src), folder_of(target)
    if a == b:
        return True
    if b == 'frame':
        return os.path.basename(target) in FRAME_FOR_ALL or (a == 'frame')
    if a == 'frame':
        return src.endswith('.cpp')  # the entry reaches down; frame's headers do not
    return a in ORDER and b in ORDER and ORDER.index(a) < ORDER.index(b)


def strip(text):
    """The text without comments and string or character literals."""
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group().count('\n'), text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    return re.sub(r'"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\'', '""', text)


def top_level_statements(text):
    """(statement, ends_with_body) at namespace scope outside anonymous
    namespaces; preprocessor lines are dropped."""
    text = '\n'.join(l for l in text.split('\n') if not l.lstrip().startswith('#'))
    out, depth, stmt, hidden = [], 0, '', []  # hidden: depths of anonymous namespaces
    for ch in text:
        if ch == '{':
            head = stmt.strip()
            if re.fullmatch(r'namespace', head):
                hidden.append(depth)
                depth += 1
                stmt = ''
                continue
            if re.fullmatch(r'namespace \w+|extern ""', head):  # literals are stripped
                stmt = ''
                continue  # named namespaces and linkage blocks do not nest the scope
            if depth == 0 and not hidden:
                out.append((head, True))
            depth += 1
            stmt = ''
        elif ch == '}':
            if hidden and depth == hidden[-1] + 1:
                hidden.pop()
            depth = max(depth - 1, 0)
            stmt = ''
        elif ch == ';':
            if depth == 0 and not hidden:
                out.append((stmt.strip(), False))
            stmt = ''
        else:
            stmt += ch
    return out


def declared_name(stmt):
    if re.match(r'(struct|enum|union|using|typedef|template\s*<[^>]*>\s*struct)\b', stmt):
        return None
    m = re.search(r'(\w+)\s*\(', stmt) if '(' in stmt.split('=')[0] else None
    if m and not re.match(r'\s*(static|constexpr)\b', stmt):
        return m.group(1)
    m = re.match(r'(extern\s+)?[\w:<>\s\*&]+?\b(\w+)\s*(\[[^\]]*\])?\s*(=.*)?$', stmt, flags=re.S)
    if m and not re.match(r'\s*(static|constexpr|return)\b', stmt):
        return m.group(2)
    return None


declared = {}
defined = []
for path in sources:
    text = open(path, encoding='utf-8').read()
    for target in re.findall(r'^\s*#include\s+"([^"]+)"', text, flags=re.M):
        full = os.path.normpath(os.path.join(os.path.dirname(path), target))
        if full.startswith(root + os.sep) and os.path.exists(full) and not include_allowed(path, full):
            breaches.append(f'{os.path.relpath(path, root)} includes {os.path.relpath(full, root)}')
    for stmt, body in top_level_statements(strip(text)):
        name = declared_name(stmt)
        if not name:
            continue
        if path.endswith('.h'):
            declared.setdefault(name, set()).add(path)
        elif body or not stmt.startswith('extern'):
            if 'KV_EXPORT' not in stmt:  # the library's exports are the binary interface's
                defined.append((name, path))

for name, path in defined:
    own = path[:-len('.cpp')] + '.h'
    if own not in declared.get(name, set()):
        where = sorted(os.path.relpath(h, root) for h in declared.get(name, ())) or ['no header']
        breaches.append(f'{name}: defined in {os.path.relpath(path, root)}, declared in {", ".join(where)}')

for b in breaches:
    print(b)
print(f'{len(sources)} files, {len(defined)} definitions: {len(breaches)} breaches')
sys.exit(1 if breaches else 0)
