#!/usr/bin/env python3
"""Where the bytes of a Windows program go, from its linker map (ld -Map).

Prints Markdown tables: the bytes each library (or object linked directly) brings into the
program's loaded sections, the largest objects, and the sections. Debug sections, the
resources (the payload among them) and .bss are left out: they are not code a user downloads
with every setup program, or take no room in the file.

Usage: size_breakdown.py MAP [--objects N]
"""
import argparse
import collections
import os
import re
import sys

SKIPPED = (".debug", ".rsrc", ".bss", ".stab", ".zdebug", ".gnu_debuglink")
ENTRY = re.compile(r"^ (\.[A-Za-z_$.]+?)(\$\S*|\.\S*)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.[A-Za-z_$.]+?)(\$\S*|\.\S*)?$")
PLACE = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def contributions(lines):
    """(section, size, input file) for every input section placed in the program."""
    in_memory_map = False
    pending = None
    for line in lines:
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        if not in_memory_map:
            continue
        match = ENTRY.match(line)
        if match:
            pending = None
            yield match.group(1), int(match.group(4), 16), match.group(5).strip()
            continue
        match = NAME_ONLY.match(line)
        if match:
            pending = match.group(1)
            continue
        match = PLACE.match(line)
        if match and pending:
            yield pending, int(match.group(2), 16), match.group(3).strip()
        pending = None


def library_of(source):
    """libstdc++.a for ".../libstdc++.a(locale-inst.o)", the object's name otherwise."""
    archive = re.match(r"^(.*?)\((.*)\)$", source)
    if archive:
        return os.path.basename(archive.group(1)), os.path.basename(archive.group(1)) + "(" + archive.group(2) + ")"
    return os.path.basename(source), os.path.basename(source)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("map")
    parser.add_argument("--objects", type=int, default=25)
    args = parser.parse_args()
    with open(args.map, encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    libraries = collections.Counter()
    objects = collections.Counter()
    sections = collections.Counter()
    for section, size, source in contributions(lines):
        if size == 0 or section.startswith(SKIPPED) or source.startswith("*"):
            continue
        library, member = library_of(source)
        libraries[library] += size
        objects[member] += size
        sections[section] += size
    total = sum(libraries.values())
    if total == 0:
        sys.exit(f"size_breakdown: no sections found in {args.map}")
    kib = lambda n: f"{n / 1024:.1f}"
    print(f"Loaded sections from {os.path.basename(args.map)}: {kib(total)} KiB\n")
    print("| Library or object | KiB | Share |\n|---|---:|---:|")
    for name, size in libraries.most_common():
        if size >= 1024:
            print(f"| {name} | {kib(size)} | {100 * size / total:.1f} % |")
    print(f"\n| Largest objects (top {args.objects}) | KiB |\n|---|---:|")
    for name, size in objects.most_common(args.objects):
        print(f"| {name} | {kib(size)} |")
    print("\n| Section | KiB |\n|---|---:|")
    for name, size in sections.most_common():
        if size >= 1024:
            print(f"| {name} | {kib(size)} |")


if __name__ == "__main__":
    main()
