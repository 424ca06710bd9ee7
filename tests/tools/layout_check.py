#!/usr/bin/env python3
"""Checks that every C++ source and header of the tree has the one layout of .clang-format.

usage: layout_check.py SOURCE_DIR

Runs clang-format in its dry-run mode over every .cpp, .hpp and .h file below SOURCE_DIR (build
folders and hidden folders left out). Exits non-zero and names the files clang-format would
change; `clang-format -i FILE` gives them the layout.
"""
import os
import subprocess
import sys


def sources(source_dir):
    for folder, folders, files in os.walk(source_dir):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and f != "build")
        for name in sorted(files):
            if name.endswith((".cpp", ".hpp", ".h")):
                yield os.path.join(folder, name)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: layout_check.py SOURCE_DIR")
    files = list(sources(sys.argv[1]))
    unformatted = []
    for start in range(0, len(files), 50):
        batch = files[start:start + 50]
        run = subprocess.run(["clang-format", "--dry-run", "-Werror", "--style=file"] + batch,
                             capture_output=True, text=True)
        if run.returncode != 0:
            unformatted += sorted({line.split(":")[0] for line in run.stderr.splitlines()
                                   if line.startswith("/") and ": error:" in line})
    for path in unformatted:
        print("not in the tree's layout: " + os.path.relpath(path, sys.argv[1]))
    if unformatted:
        sys.exit("%d file(s) differ from .clang-format: clang-format -i FILE" % len(unformatted))
    print("%d files in the layout of .clang-format" % len(files))


if __name__ == "__main__":
    main()
