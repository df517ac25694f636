#!/usr/bin/env python3
"""check_layers.py [ROOT]: checks that every #include of the tree points down the layer order
of design.md (a folder includes only itself and the folders below it) and that the
file-level include graph has no cycle. Prints each offence and exits 1 if there is any."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))

# Bottom up. A folder may include what is listed for it, besides itself.
PLATFORM = ['platform/sdk', 'platform/win32', 'platform/registry', 'platform/com',
            'platform/baseclasses', 'platform/source', 'platform/graph', 'platform/mapper',
            'platform/sink', 'platform/system']
ALLOWED = {}
for i, folder in enumerate(PLATFORM):
    ALLOWED[folder] = set(PLATFORM[:i])
ALLOWED['platform/mapper'].discard('platform/graph')
ALLOWED['platform/sink'] -= {'platform/graph', 'platform/mapper'}
ALLOWED['platform/system'] = set(PLATFORM[:-1])
LOW_PLATFORM = set(PLATFORM) - {'platform/graph', 'platform/mapper', 'platform/system'}
ALLOWED.update({
    'nal': set(),
    'hevc': {'nal'},
    'reader': LOW_PLATFORM,
    'amf': {'reader'} | LOW_PLATFORM,
    'trace': LOW_PLATFORM,
    'splitter': {'trace'} | LOW_PLATFORM,
    'flv': {'nal', 'hevc', 'reader', 'amf', 'trace', 'splitter'} | LOW_PLATFORM,
    'module': {'nal', 'hevc', 'reader', 'amf', 'trace', 'splitter', 'flv'} | LOW_PLATFORM,
})
# The host sees the platform, the filter's private interfaces (as any host that knows them),
# the FLV format library and the trace setting; it reaches the filter itself only through the module.
TOOLS_ALLOWED = set(PLATFORM) | {'nal', 'amf', 'reader', 'trace', 'tools'}
TOOLS_FLV_FILES = {'flv/flv_format.h', 'flv/flv_tag_reader.h', 'flv/metadata.h',
                   'flv/flv_file_header.h', 'flv/time_repair.h', 'flv/enhanced_tag.h',
                   'splitter/private_interfaces.h'}


def folder_of(path):
    parts = path.split('/')
    if parts[0] == 'platform' and len(parts) > 2:
        return '/'.join(parts[:2])
    return parts[0]


def sources():
    for top in list(ALLOWED) + ['tools']:
        base = os.path.join(root, top)
        if top.startswith('platform/') or not os.path.isdir(base):
            continue
        for dirpath, _, names in os.walk(base):
            for name in names:
                if name.endswith(('.h', '.cpp')):
                    yield os.path.relpath(os.path.join(dirpath, name), root)
    for folder in PLATFORM:
        base = os.path.join(root, folder)
        if os.path.isdir(base):
            for name in os.listdir(base):
                if name.endswith(('.h', '.cpp')):
                    yield os.path.join(folder, name)


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
problems = []
graph = {}
for path in sorted(set(sources())):
    with open(os.path.join(root, path), encoding='utf-8') as f:
        includes = INCLUDE.findall(f.read())
    graph[path] = [i for i in includes if os.path.exists(os.path.join(root, i))]
    mine = folder_of(path)
    for inc in includes:
        theirs = folder_of(inc)
        if theirs == mine:
            continue
        if mine.startswith('tools'):
            ok = theirs in TOOLS_ALLOWED or inc in TOOLS_FLV_FILES
        else:
            ok = theirs in ALLOWED.get(mine, set())
        if not ok:
            problems.append(f'{path}: includes {inc} ({theirs} is not below {mine})')

# Cycles among files (headers and the sources that include them).
state = {}
stack = []


def visit(node):
    state[node] = 1
    stack.append(node)
    for nxt in graph.get(node, []):
        if state.get(nxt) == 1:
            cycle = stack[stack.index(nxt):] + [nxt]
            problems.append('include cycle: ' + ' -> '.join(cycle))
        elif nxt not in state:
            visit(nxt)
    stack.pop()
    state[node] = 2


sys.setrecursionlimit(10000)
for node in graph:
    if node not in state:
        visit(node)

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
