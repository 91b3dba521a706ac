#!/usr/bin/env python3
"""The framework's layers run one way. Reads every quoted #include under orvane-native/src and
fails when a folder includes one above it or beside it (outside the few sideways uses allowed
below), when it reaches a header that is not the framework's own, when a folder is not placed in
a layer, or when folders include each other in a cycle.

Usage: check_layers.py SRC_DIR     check a source tree
       check_layers.py --self-test check that the checker catches each kind of fault"""

import os
import re
import sys
import tempfile

# Lowest first. A folder may include its own folder and any folder of a lower layer.
LAYERS = [
    ("base", ["core"]),
    ("building blocks", ["wgsl", "assets", "gpu", "images"]),
    ("services", ["timer", "pass", "stats", "audio", "overlay"]),
    ("application contract", ["app"]),
    ("frame step both hosts share", ["frame"]),
    ("hosts", ["window", "headless"]),
    ("entry", ["run"]),
]

# Includes within one layer that are allowed: the pass and the statistics use the pass timer.
SIDEWAYS = {
    ("pass", "timer"),
    ("stats", "timer"),
}

# Libraries of this project that sit below every layer and include nothing from the framework.
LIBRARIES = {"orvane-glyphs"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of():
    rank = {}
    for index, (_, folders) in enumerate(LAYERS):
        for folder in folders:
            rank[folder] = index
    return rank


def edges_of(src):
    """(from folder, to folder, file, included path) for every quoted include."""
    found = []
    for folder in sorted(os.listdir(src)):
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for included in INCLUDE.findall(text):
                    found.append((folder, included.split("/")[0] if "/" in included else None,
                                  os.path.relpath(path, src), included))
    return found


def find_cycle(graph):
    """A list of folders forming a cycle, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def check(src):
    rank = layer_of()
    problems = []
    graph = {}
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        if folder not in rank:
            problems.append(f"{folder}/ is in no layer: place it in LAYERS")
    for folder, target, path, included in edges_of(src):
        if target is None:
            if not os.path.exists(os.path.join(os.path.dirname(os.path.join(src, path)), included)):
                problems.append(f"{path}: includes \"{included}\", which names no folder")
            continue
        if target in LIBRARIES:
            continue
        if not os.path.exists(os.path.join(src, included)):
            problems.append(f"{path}: includes \"{included}\", which is not part of the framework")
            continue
        if target == folder:
            continue
        graph.setdefault(folder, set()).add(target)
        if folder not in rank or target not in rank:
            continue
        if rank[target] < rank[folder] or (folder, target) in SIDEWAYS:
            continue
        how = "beside" if rank[target] == rank[folder] else "above"
        problems.append(f"{path}: includes \"{included}\" from {target}/, {how} {folder}/ "
                        f"({LAYERS[rank[target]][0]} vs {LAYERS[rank[folder]][0]})")
    cycle = find_cycle(graph)
    if cycle:
        problems.append("folders include each other in a cycle: " + " -> ".join(cycle))
    return problems


def self_test():
    """Each fault planted in a small tree is reported; the clean tree passes."""
    cases = {
        "clean": ({"core/a.h": "", "gpu/b.h": '#include "core/a.h"', "pass/p.h": '#include "timer/t.h"',
                   "timer/t.h": '#include "gpu/b.h"'}, None),
        "upward": ({"core/a.h": "", "gpu/b.h": '#include "app/c.h"', "app/c.h": ""}, "above gpu/"),
        "sideways": ({"overlay/o.h": '#include "audio/s.h"', "audio/s.h": ""}, "beside overlay/"),
        "unplaced": ({"extra/x.h": ""}, "extra/ is in no layer"),
        "application": ({"core/a.h": '#include "squelm/scene.h"'}, "not part of the framework"),
        "cycle": ({"pass/p.h": '#include "timer/t.h"', "timer/t.h": '#include "pass/p.h"'}, "cycle"),
    }
    failures = []
    for name, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as root:
            for rel, body in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(body + "\n")
            problems = check(root)
            if expected is None and problems:
                failures.append(f"{name}: reported {problems}")
            if expected is not None and not any(expected in p for p in problems):
                failures.append(f"{name}: expected a report containing '{expected}', got {problems}")
    for failure in failures:
        print("self-test:", failure)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems = check(argv[1])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layers run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
