#!/usr/bin/env python3
"""Checks that the engine's includes point down the layers.

Reads every `#include "pimlo/..."` of src/pimlo (main.cpp is the top) and
fails, naming the edge, on an include from a lower folder into a higher one
and on any cycle among folders; the files of one folder may include each
other. Also fails on SDL included by a header outside the folders whose
records hold SDL objects, and on a module's testing header (<module>_testing.h,
the state only tests read) included by any engine file but <module>.cpp. Run by ctest as `layers`; by hand:
    python3 tools/check_layers.py [src/pimlo]
    python3 tools/check_layers.py --self-test
"""
import os
import re
import sys

# The layers, low to high: a folder may include its own folder and the
# folders before it. This list is the one place that states the order.
LAYERS = ["base", "file", "memory", "gfx", "input", "audio", "steam", "tool", "lua", "core"]


# The folders whose headers hold SDL objects (controllers, events):
# only their headers may include SDL; every other module keeps it in its .cpp.
SDL_HEADERS = {"input"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"pimlo/([^"]+)"', re.M)
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](SDL[^>"]*)[>"]', re.M)


def folder_of(rel):
    """'gfx/text.cpp' -> 'gfx'; main.cpp is the folder 'main'."""
    return rel.split("/")[0] if "/" in rel else os.path.splitext(rel)[0]


def layer_of(folder):
    return len(LAYERS) if folder == "main" else LAYERS.index(folder)


def read_edges(root, sdl=None):
    """Every include edge as (from file, to file), paths relative to root;
    `sdl`, when given, receives the headers that include an SDL header."""
    edges = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                edges.append((rel, target))
            if sdl is not None and name.endswith(".h") and SDL_INCLUDE.search(text):
                sdl.append(rel)
    return edges


def find_cycles(graph):
    """Strongly connected components of more than one module (Tarjan)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                out.append(sorted(part))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def check(root):
    """The list of faults, each naming its edge; empty when the layers hold."""
    faults = []
    graph = {}
    sdl = []
    edges = read_edges(root, sdl)
    for header in sdl:
        if header.split("/")[0] not in SDL_HEADERS:
            faults.append(f"SDL in a header that only passes it through: {header}")
    named = {}  # (from folder, to folder) -> the first file edge that made it
    for source, target in edges:
        if not os.path.exists(os.path.join(root, target)):
            faults.append(f"{source} includes missing pimlo/{target}")
            continue
        if target.endswith("_testing.h") and source != target[: -len("_testing.h")] + ".cpp":
            faults.append(f"testing header outside its module: {source} -> pimlo/{target}")
        a, b = folder_of(source), folder_of(target)
        if a == b:
            continue
        unknown = [f for f in (a, b) if f != "main" and f not in LAYERS]
        for f in unknown:
            faults.append(f"{source} -> {target}: folder '{f}' has no layer")
        if unknown:
            continue
        if b == "main" or (a != "main" and layer_of(a) < layer_of(b)):
            faults.append(f"upward include: {source} -> pimlo/{target}")
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
        named.setdefault((a, b), f"{source} -> {target}")
    for part in find_cycles(graph):
        inside = set(part)
        edges = [named[(a, b)] for a in part for b in sorted(graph[a]) if b in inside]
        faults.append("include cycle among folders " + ", ".join(part) + ": " + "; ".join(edges))
    return faults


def self_test():
    """The check itself: a small tree with one fault of each kind."""
    import tempfile
    files = {
        "base/a.h": '#include "pimlo/gfx/b.h"\n',           # upward, closing a cycle
        "gfx/b.h": '#include "pimlo/base/g.h"\n',           # base <-> gfx
        "base/g.h": "",
        "gfx/c.cpp": '#include "pimlo/gfx/d.h"\n',
        "gfx/d.cpp": '#include "pimlo/gfx/c.h"\n',          # files of one folder: fine
        "gfx/d.h": "",
        "core/e.cpp": '#include "pimlo/base/a.h"\n',        # downward: fine
        "core/e.h": "#include <SDL.h>\n",                   # SDL passed through
        "input/f.h": "#include <SDL.h>\n",                  # input holds SDL objects: fine
        "gfx/c_testing.h": "",
        "gfx/c.h": '#include "pimlo/gfx/c_testing.h"\n',    # only c.cpp may
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        faults = sorted(check(root))
    expected = [
        "SDL in a header that only passes it through: core/e.h",
        "include cycle among folders base, gfx: base/a.h -> gfx/b.h; gfx/b.h -> base/g.h",
        "testing header outside its module: gfx/c.h -> pimlo/gfx/c_testing.h",
        "upward include: base/a.h -> pimlo/gfx/b.h",
    ]
    if faults != expected:
        print("self-test failed:", faults)
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src", "pimlo")
    faults = sorted(set(check(root)))
    for f in faults:
        print(f)
    if not faults:
        print("layers hold: " + " < ".join(LAYERS) + " < main")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
