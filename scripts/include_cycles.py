#!/usr/bin/env python3
"""include_cycles.py FOLDER...: the include cycles inside each folder below FOLDER.

Each unit of a folder (x.h with x.cpp, its definition) includes others of the
same folder by quoted name; a cycle is a chain of such includes that comes
back to where it started: a header that serves two rooms. Prints each cycle
once, as "folder: a -> b -> a"; exits 1 when there is one, 0 when none."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

def unit(name):
    base, ext = os.path.splitext(name)
    return base if ext in ('.h', '.cpp', '.hpp', '.cc') else name

def folder_graph(folder):
    files = [f for f in os.listdir(folder) if os.path.splitext(f)[1] in ('.h', '.cpp', '.hpp', '.cc')]
    units = {unit(f) for f in files}
    graph = {u: set() for u in units}
    for f in files:
        with open(os.path.join(folder, f), encoding='utf-8', errors='replace') as text:
            for inc in INCLUDE.findall(text.read()):
                u = unit(os.path.basename(inc))
                if u in units and u != unit(f) and os.path.dirname(inc) == '':
                    graph[unit(f)].add(u)
    return graph

def cycles(graph):
    found, seen = [], set()
    def walk(path, on_path):
        for nxt in sorted(graph[path[-1]]):
            if nxt == path[0]:
                key = frozenset(path)
                if key not in seen:
                    seen.add(key)
                    found.append(path + [nxt])
            elif nxt not in on_path and nxt > path[0]:
                walk(path + [nxt], on_path | {nxt})
    for start in sorted(graph):
        walk([start], {start})
    return found

status = 0
for root in sys.argv[1:]:
    for folder, _, _ in sorted(os.walk(root)):
        for c in cycles(folder_graph(folder)):
            print(f'{folder}: ' + ' -> '.join(c))
            status = 1
sys.exit(status)
