#!/usr/bin/env python3
"""Summary of one build's test run, printed at the end of scripts/test.sh.

Usage: scripts/test-summary.py BUILD-DIR LABEL

Reads ctest's JUnit file (BUILD-DIR/ctest-results.xml: one entry per ctest test) and the XML
every GoogleTest program writes into BUILD-DIR/test-results/ (one file per run, named after
the program: NAME.xml, NAME_1.xml, ... when several entries run the same program). Prints the
counts of entries and of test cases, every skipped test case with its reason and every failure.
Always exits 0 (the test run's status is ctest's); 2 on a usage error.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def ctest_entries(build):
    """name -> (command, timeout or None) as ctest knows them."""
    try:
        out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
        tests = json.loads(out).get("tests", [])
    except (OSError, subprocess.CalledProcessError, ValueError):
        return {}
    entries = {}
    for t in tests:
        timeout = None
        for p in t.get("properties", []):
            if p.get("name") == "TIMEOUT":
                timeout = float(p["value"])
        entries[t["name"]] = (t.get("command") or [], timeout)
    return entries


def program_name(path):
    name = os.path.basename(path)
    return name[:-4] if name.lower().endswith(".exe") else name


def skip_reason(message):
    # "file:line\nreason...\nGoogle Test trace:\n..." -> "reason..."
    lines = message.split("\n")
    if lines and re.search(r":\d+$", lines[0]):
        lines = lines[1:]
    if "Google Test trace:" in lines:
        lines = lines[:lines.index("Google Test trace:")]
    reason = " ".join(line.strip() for line in lines if line.strip())
    return reason or "(no reason given)"


def read_gtest_results(folder):
    """(file name without .xml, test cases) per readable file; a test case is (full name,
    outcome, reason). Also the files that could not be read."""
    runs, unreadable = [], []
    if not os.path.isdir(folder):
        return runs, unreadable
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".xml"):
            continue
        try:
            root = ET.parse(os.path.join(folder, file)).getroot()
        except ET.ParseError:
            unreadable.append(file)  # its program stopped while writing it
            continue
        cases = []
        for case in root.iter("testcase"):
            name = f'{case.get("classname")}.{case.get("name")}'
            skipped, failure = case.find("skipped"), case.find("failure")
            if case.get("status") == "notrun":
                cases.append((name, "disabled", ""))
            elif failure is not None:
                cases.append((name, "failed", ""))
            elif skipped is not None or case.get("result") == "skipped":
                message = skipped.get("message", "") if skipped is not None else ""
                cases.append((name, "skipped", skip_reason(message)))
            else:
                cases.append((name, "passed", ""))
        runs.append((file[:-4], cases))
    return runs, unreadable


def gtest_program(command):
    """The GoogleTest program an entry runs: the argument before its first --gtest option
    (the program itself, or under wrappers such as wine-run.sh their last argument)."""
    for i, arg in enumerate(command):
        if arg.startswith("--gtest"):
            return program_name(command[i - 1]) if i > 0 else None
    return None


def main():
    if len(sys.argv) != 3:
        print("usage: test-summary.py BUILD-DIR LABEL", file=sys.stderr)
        return 2
    build, label = sys.argv[1], sys.argv[2]
    sys.stdout.reconfigure(errors="replace")
    junit = os.path.join(build, "ctest-results.xml")
    try:
        junit_cases = list(ET.parse(junit).getroot().iter("testcase"))
    except (OSError, ET.ParseError):
        print(f"== summary: {label}: no ctest results ({junit})")
        return 0
    entries = ctest_entries(build)

    # The ctest entries: outcome, output, time and the GoogleTest program they run.
    state, output, seconds, program_of = {}, {}, {}, {}
    skipped_lines, failed_lines, failed_entry_lines = [], [], []
    reported = set()  # entries a failed test case names
    not_run = set()
    for case in junit_cases:
        name = case.get("name")
        output[name] = case.findtext("system-out") or ""
        seconds[name] = float(case.get("time") or 0)
        program = gtest_program(entries.get(name, ([], None))[0])
        if program:
            program_of[name] = program
        status = case.get("status")
        skipped = case.find("skipped")
        message = skipped.get("message", "") if skipped is not None else ""
        if status == "run":
            state[name] = "passed"
        elif status == "disabled" or (status == "notrun" and message.startswith(("SKIP_", "Disabled"))):
            # Skipped by its exit code or output: its last line is the reason.
            state[name] = "skipped"
            last = [line.strip() for line in output[name].splitlines() if line.strip()]
            skipped_lines.append(f"entry {name} — {last[-1] if last else message or 'disabled'}")
        else:
            state[name] = "failed"
            if status == "notrun":  # ctest could not start it
                failed_entry_lines.append(f"entry {name} — not run: {message}")
                not_run.add(name)

    # GoogleTest results: a program's runs are PROGRAM.xml, PROGRAM_1.xml, ...
    runs, unreadable = read_gtest_results(os.path.join(build, "test-results"))
    programs = set(program_of.values())
    runs_of = {}
    for stem, _ in runs:
        program = stem if stem in programs else re.sub(r"_\d+$", "", stem)
        runs_of[program] = runs_of.get(program, 0) + 1

    def sharing(program):
        return sorted(e for e, p in program_of.items() if p == program)

    def finished(entry):
        """Whether a GoogleTest entry's program got to write its results."""
        program = program_of[entry]
        if len(sharing(program)) == 1:
            return runs_of.get(program, 0) > 0
        return "[==========]" in output[entry]  # whose file is whose is unknown: the closing line tells

    counts = {"passed": 0, "failed": 0, "skipped": 0, "disabled": 0}
    skips, failures = {}, {}
    for stem, cases in runs:
        program = stem if stem in programs else re.sub(r"_\d+$", "", stem)
        # A failure names its entry: the one entry that runs the program, or among several the
        # finished ones whose output shows the failure.
        candidates = sharing(program)
        if len(candidates) > 1:
            candidates = [e for e in candidates if finished(e)]
        for name, outcome, reason in cases:
            counts[outcome] += 1
            if outcome == "skipped":
                skips.setdefault(name, set()).add(reason)
            elif outcome == "failed":
                shown = [e for e in candidates if f"[  FAILED  ] {name}" in output[e]]
                failures.setdefault(name, set()).update(shown or candidates)
    for name in sorted(failures):
        where = sorted(failures[name])
        reported.update(where)
        if not where:
            failed_lines.append(f"{name} (no ctest entry runs its program)")
        else:
            failed_lines.append(f"{name} ({'entry' if len(where) == 1 else 'entries'} {', '.join(where)})")

    # Failed entries no failed test case accounts for: a GoogleTest program that ended without
    # writing its results (crash, timeout) or failed after them (exit status, sanitizer report
    # at exit), or an entry of another kind.
    for name in sorted(n for n, s in state.items() if s == "failed" and n not in not_run):
        if name not in program_of:
            failed_entry_lines.append(f"entry {name}")
        elif not finished(name):
            timeout = entries.get(name, ([], None))[1]
            if timeout and seconds[name] >= timeout * 0.99:
                failed_entry_lines.append(f"entry {name} — no results: timed out after {timeout:g} s")
            else:
                failed_entry_lines.append(f"entry {name} — no results: crashed or stopped before the end")
        elif name not in reported:
            failed_entry_lines.append(f"entry {name} — its test cases passed, the program failed after them")

    states = list(state.values())
    entry_counts = ", ".join(f"{states.count(s)} {s}" for s in ("passed", "failed", "skipped")
                             if s == "passed" or states.count(s))
    case_counts = ", ".join(f"{counts[s]} {s}" for s in ("passed", "failed", "skipped", "disabled")
                            if s != "disabled" or counts[s])
    print(f"== summary: {label}: {len(states)} ctest {'entry' if len(states) == 1 else 'entries'} ({entry_counts}); "
          f"{sum(counts.values())} test cases: {case_counts}")
    for name in sorted(skips):
        for reason in sorted(skips[name]):
            print(f"   skipped: {name} — {reason}")
    for line in skipped_lines:
        print(f"   skipped: {line}")
    for line in failed_lines + failed_entry_lines:
        print(f"   failed:  {line}")
    for file in unreadable:
        print(f"   unreadable results: test-results/{file}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
