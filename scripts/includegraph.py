#!/usr/bin/env python3
"""The include graph of src/ by unit (x.h and x.cpp are one unit): prints
every loop between units, and every include that runs up the layers
(core -> window/dialogs/main window, window -> dialogs). Exits 1 on either."""
import os, re, sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
roots = [os.path.join(root, 'core'), root, os.path.join(root, 'dialogs')]
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit(path):
    rel = os.path.relpath(path, root)
    return os.path.splitext(rel)[0]


def resolve(name, here):
    for base in [os.path.dirname(here)] + roots:
        p = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(p):
            return p
    return None


edges, bad = {}, []
for dirpath, _, files in os.walk(root):
    for f in files:
        if not f.endswith(('.h', '.cpp')):
            continue
        path = os.path.join(dirpath, f)
        u = unit(path)
        for line in open(path, encoding='utf-8', errors='replace'):
            m = inc.match(line)
            if not m:
                continue
            target = resolve(m.group(1), path)
            if not target:
                continue  # generated (ui_*.h, *.moc) or outside src
            v = unit(target)
            if v != u:
                edges.setdefault(u, set()).add(v)
            layer = lambda x: 'core' if x.startswith('core/') else x.split('/')[0] if '/' in x else 'main'
            lu, lv = layer(u), layer(v)
            if (lu == 'core' and lv != 'core') or (lu == 'window' and lv in ('dialogs', 'main')):
                bad.append(f'{u} -> {v}')

# Loops: strongly connected components of more than one unit.
index, low, stack, on, sccs, n = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(10000)
def visit(v):
    index[v] = low[v] = n[0]; n[0] += 1; stack.append(v); on.add(v)
    for w in edges.get(v, ()):
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v:
                break
        if len(comp) > 1:
            sccs.append(sorted(comp))
for v in list(edges):
    if v not in index:
        visit(v)

for c in sccs:
    print('loop:', ' <-> '.join(c))
for b in bad:
    print('runs up:', b)
print(f'{len(edges)} units, {sum(len(e) for e in edges.values())} includes, {len(sccs)} loops, {len(bad)} includes up')
sys.exit(1 if sccs or bad else 0)
