#!/usr/bin/env python3
"""Checks that every include of the program's layers points down.

usage: layer_check.py SOURCE_DIR

The layers, lowest first: framework, support, payload, engine, app, wizard. A source file of
one layer may include its own layer's headers and those of the layers below it, never one
above; resources/ (the ids the resource scripts share) may be included from anywhere. Exits
non-zero and lists every include that points up.
"""
import os
import re
import sys

LAYERS = ["framework", "support", "payload", "engine", "app", "wizard"]
SHARED = {"resources"}
WITHOUT_FRAMEWORK = {"payload", "engine"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')


def upward_includes(source_dir):
    found = []
    for rank, layer in enumerate(LAYERS):
        for folder, _, files in os.walk(os.path.join(source_dir, layer)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match or match.group(1) in SHARED:
                            continue
                        target = match.group(1)
                        if (target not in LAYERS or LAYERS.index(target) > rank or
                                (target == "framework" and layer in WITHOUT_FRAMEWORK)):
                            found.append("%s:%d: %s includes %s/" % (os.path.relpath(path, source_dir), number,
                                                                      layer, target))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: layer_check.py SOURCE_DIR")
    found = upward_includes(sys.argv[1])
    for line in found:
        print(line)
    if found:
        sys.exit("%d include(s) break the layers %s" % (len(found), " <- ".join(LAYERS)))
    print("every include points down the layers " + " <- ".join(LAYERS))


if __name__ == "__main__":
    main()
