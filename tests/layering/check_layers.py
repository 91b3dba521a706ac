#!/usr/bin/env python3
"""Layers run one way, in the framework and in the application. Reads every quoted #include of the
framework (orvane-native/src/orvane, included as "orvane/...") and of the application (src/,
included as "src/...") and fails when a folder includes one above it or beside it (outside the few
sideways uses allowed below), when an include names neither tree nor a library of this project,
when a folder is not placed in a layer, or when folders include each other in a cycle. Within a
folder too, no two units include each other, a header and its source counting as one unit.

The application sits above the framework's contract: its folders include the contract and what
lies below it, never the frame step, an output or a host; only its entry file (src/main.cpp) starts the
framework's entry.

Usage: check_layers.py ROOT        check the repository at ROOT
       check_layers.py --self-test check that the checker catches each kind of fault"""

import os
import re
import sys
import tempfile

FRAMEWORK = os.path.join("orvane-native", "src", "orvane")
APPLICATION = "src"

# The framework's folders, lowest first. A folder may include its own folder and any folder of a
# lower layer.
LAYERS = [
    ("base", ["core"]),
    ("system services", ["system", "monitors"]),
    ("building blocks", ["wgsl", "assets", "gpu", "images"]),
    ("services", ["timer", "pass", "stats", "audio", "overlay"]),
    ("application contract", ["app"]),
    ("film files", ["film"]),
    ("outputs frames go to", ["output"]),
    ("frame step every host shares", ["frame"]),
    ("hosts", ["window", "headless", "saver", "wallpaper"]),
    ("entry", ["run"]),
]

# Includes within one layer that are allowed: the pass and the statistics use the pass timer. Hosts
# never include one another: what two of them share lives in the frame step or the outputs.
SIDEWAYS = {
    ("pass", "timer"),
    ("stats", "timer"),
}

# The framework's layers the application may include: the contract and everything below it.
CONTRACT = "app"

# The application's folders, lowest first, as paths under src/. The files directly in src/ form
# its entry, which may also include the framework's entry.
APP_LAYERS = [
    ("scene model", ["scene"]),
    ("scene passes and names", ["gpu/cloud", "gpu/pick", "gpu/post", "navigation"]),
    ("ambient play", ["ambient"]),
    ("application", ["squelm"]),
]
APP_ENTRY = "(entry)"

# Libraries of this project that sit below every layer and include nothing from the framework.
LIBRARIES = ("orvane-glyphs/",)

# Headers the build generates (build information, embedded tables).
GENERATED = re.compile(r"^[a-z_]+\.h$")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def ranks(layers):
    rank = {}
    for index, (_, folders) in enumerate(layers):
        for folder in folders:
            rank[folder] = index
    return rank


def sources(top):
    for dirpath, _, names in os.walk(top):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


class Tree:
    """Folders of one tree, their includes resolved to (tree, folder) pairs."""

    def __init__(self, root, rel, prefix, folder_names):
        self.root = root
        self.top = os.path.join(root, rel)
        self.prefix = prefix
        self.folder_names = folder_names  # longest first

    def folder_of(self, rel_path):
        """The folder a path below the tree's top belongs to, or None for files at the top."""
        for folder in self.folder_names:
            if rel_path.startswith(folder + "/"):
                return folder
        return None if "/" not in rel_path else rel_path.split("/")[0]


def resolve(root, trees, including_path, included):
    """(tree name, folder) of an include, or a problem string."""
    if included.startswith(LIBRARIES):
        return ("library", None)
    for name, tree in trees.items():
        if included.startswith(tree.prefix):
            rest = included[len(tree.prefix):]
            if not os.path.exists(os.path.join(tree.top, rest)):
                return f'includes "{included}", which does not exist'
            return (name, tree.folder_of(rest))
    if "/" not in included:
        if os.path.exists(os.path.join(os.path.dirname(including_path), included)) or GENERATED.match(included):
            return ("local", None)
    return f'includes "{included}", which names neither the framework ("orvane/") nor the application ("src/")'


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


def check(root):
    rank = ranks(LAYERS)
    app_rank = ranks(APP_LAYERS)
    trees = {
        "framework": Tree(root, FRAMEWORK, "orvane/", sorted(rank, key=len, reverse=True)),
        "application": Tree(root, APPLICATION, "src/", sorted(app_rank, key=len, reverse=True)),
    }
    problems = []
    graphs = {"framework": {}, "application": {}}

    fw = trees["framework"]
    if os.path.isdir(fw.top):
        for folder in sorted(os.listdir(fw.top)):
            if os.path.isdir(os.path.join(fw.top, folder)) and folder not in rank:
                problems.append(f"orvane/{folder}/ is in no layer: place it in LAYERS")
    app = trees["application"]
    if os.path.isdir(app.top):
        for path in sources(app.top):
            rel = os.path.relpath(path, app.top)
            folder = app.folder_of(rel)
            if folder is not None and folder not in app_rank:
                problems.append(f"src/{rel}: its folder {folder}/ is in no application layer: place it in APP_LAYERS")

    for tree_name, tree in trees.items():
        if not os.path.isdir(tree.top):
            continue
        for path in sources(tree.top):
            rel = os.path.relpath(path, tree.top)
            shown = tree.prefix + rel
            folder = tree.folder_of(rel)
            for included in includes(path):
                target = resolve(root, trees, path, included)
                if isinstance(target, str):
                    problems.append(f"{shown}: {target}")
                    continue
                target_tree, target_folder = target
                if target_tree in ("library", "local"):
                    continue
                if tree_name == "framework":
                    if target_tree == "application":
                        problems.append(f'{shown}: includes "{included}": the framework never includes the application')
                        continue
                    if target_folder == folder or folder not in rank or target_folder not in rank:
                        continue
                    graphs["framework"].setdefault(folder, set()).add(target_folder)
                    if rank[target_folder] < rank[folder] or (folder, target_folder) in SIDEWAYS:
                        continue
                    how = "beside" if rank[target_folder] == rank[folder] else "above"
                    problems.append(f'{shown}: includes "{included}" from {target_folder}/, {how} {folder}/ '
                                    f"({LAYERS[rank[target_folder]][0]} vs {LAYERS[rank[folder]][0]})")
                    continue
                # The application.
                if target_tree == "framework":
                    allowed = rank.get(target_folder, len(LAYERS)) <= rank[CONTRACT]
                    if not allowed and not (folder is None and target_folder == "run"):
                        problems.append(f'{shown}: includes "{included}" from orvane/{target_folder}/: the '
                                        f"application includes only the contract (orvane/{CONTRACT}/) and below")
                    continue
                if folder is None or target_folder == folder or folder not in app_rank:
                    continue
                if target_folder is None:
                    problems.append(f'{shown}: includes "{included}", the application\'s entry')
                    continue
                graphs["application"].setdefault(folder, set()).add(target_folder)
                if target_folder in app_rank and app_rank[target_folder] < app_rank[folder]:
                    continue
                how = "beside" if app_rank.get(target_folder) == app_rank[folder] else "above"
                problems.append(f'{shown}: includes "{included}" from {target_folder}/, {how} {folder}/')
    for name, graph in graphs.items():
        cycle = find_cycle(graph)
        if cycle:
            problems.append(f"{name} folders include each other in a cycle: " + " -> ".join(cycle))
    cycle = find_cycle(unit_graph(trees))
    if cycle:
        problems.append("files include each other in a cycle (a header and its source as one): " + " -> ".join(cycle))
    return problems


def unit_graph(trees):
    """Includes between units, a unit being a header and its source, named as they are included."""
    graph = {}
    for tree in trees.values():
        if not os.path.isdir(tree.top):
            continue
        for path in sources(tree.top):
            unit = os.path.splitext(tree.prefix + os.path.relpath(path, tree.top))[0]
            for included in includes(path):
                target = os.path.splitext(included)[0]
                if target != unit and included.startswith(tuple(t.prefix for t in trees.values())):
                    graph.setdefault(unit, set()).add(target)
    return graph


def self_test():
    """Each fault planted in a small tree is reported; the clean tree passes."""
    fw = FRAMEWORK + "/"
    clean = {
        fw + "core/a.h": "",
        fw + "gpu/b.h": '#include "orvane/core/a.h"',
        fw + "pass/p.h": '#include "orvane/timer/t.h"',
        fw + "timer/t.h": '#include "orvane/gpu/b.h"',
        fw + "app/c.h": '#include "orvane/pass/p.h"',
        fw + "run/r.h": '#include "orvane/app/c.h"',
        "src/scene/s.h": '#include "orvane/app/c.h"',
        "src/gpu/pick/k.h": '#include "src/scene/s.h"',
        "src/squelm/q.h": '#include "src/gpu/pick/k.h"',
        "src/main.cpp": '#include "src/squelm/q.h"\n#include "orvane/run/r.h"',
    }
    cases = {
        "clean": ({}, None),
        "upward": ({fw + "gpu/b.h": '#include "orvane/app/c.h"'}, "above gpu/"),
        "sideways": ({fw + "overlay/o.h": '#include "orvane/audio/s.h"', fw + "audio/s.h": ""}, "beside overlay/"),
        "unplaced": ({fw + "extra/x.h": ""}, "orvane/extra/ is in no layer"),
        "framework includes application": ({fw + "core/a.h": '#include "src/scene/s.h"'}, "never includes the application"),
        "unprefixed": ({fw + "gpu/b.h": '#include "core/a.h"'}, "names neither"),
        "cycle": ({fw + "pass/p.h": '#include "orvane/timer/t.h"', fw + "timer/t.h": '#include "orvane/pass/p.h"'},
                  "cycle"),
        "application includes a host": ({"src/squelm/q.h": '#include "orvane/window/w.h"', fw + "window/w.h": ""},
                                        "only the contract"),
        "application includes the frame step": ({"src/scene/s.h": '#include "orvane/frame/f.h"', fw + "frame/f.h": ""},
                                                "only the contract"),
        "application includes an output": ({"src/scene/s.h": '#include "orvane/output/o.h"', fw + "output/o.h": ""},
                                           "only the contract"),
        "a host includes another": ({fw + "saver/s.h": '#include "orvane/window/w.h"', fw + "window/w.h": ""},
                                    "beside saver/"),
        "an output includes the frame step": ({fw + "output/o.h": '#include "orvane/frame/f.h"', fw + "frame/f.h": ""},
                                              "above output/"),
        "an output includes a host": ({fw + "output/o.h": '#include "orvane/headless/h.h"', fw + "headless/h.h": ""},
                                      "above output/"),
        "application cycle": ({"src/scene/s.h": '#include "src/gpu/pick/k.h"'}, "application folders include each other in a cycle"),
        "application upward": ({"src/navigation/n.h": '#include "src/squelm/q.h"'}, "above navigation/"),
        "application folder unplaced": ({"src/extra/x.h": ""}, "in no application layer"),
        "units within a folder": ({fw + "gpu/b.cpp": '#include "orvane/gpu/d.h"', fw + "gpu/d.h": '#include "orvane/gpu/b.h"'},
                                  "files include each other"),
    }
    failures = []
    for name, (changes, expected) in cases.items():
        with tempfile.TemporaryDirectory() as root:
            for rel, body in {**clean, **changes}.items():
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
    if not failures:
        print(f"self-test: all {len(cases)} cases reported as expected")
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
