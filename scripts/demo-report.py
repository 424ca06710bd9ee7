#!/usr/bin/env python3
"""Shows what an installation of the product left in a Wine prefix: every file of the payload
counted and CRC-checked against the maker's tool's listing, the Uninstall entry's values, the
shortcuts and the uninstall log as the maker's tool reads it. Exits 1 when something is missing
or wrong.

usage: demo-report.py WINE-ENV.sh OVPACK PAYLOAD [PRODUCT_IDENTITY.h]

The product is the demo product, or the one of PRODUCT_IDENTITY.h, the constants the build wrote
from the project file (build/win/wizard/setup/product_identity.h).
"""
import os
import re
import subprocess
import sys
import zlib

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
COMMON_DATA = r"C:\ProgramData"
COMMON_DESKTOP = r"C:\users\Public\Desktop"
COMMON_PROGRAMS = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs"


def wine_env(env_file):
    out = subprocess.run(["bash", "-c", f'source "{env_file}" && env -0'], check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)


def product_identity(header):
    """The product's name, title, publisher and Uninstall key name."""
    product = {"NAME": "Vestrilo", "TITLE": "Vestrilo 1.22", "PUBLISHER": "Orvane & Drey", "KEY_NAME": "Vestrilo 1"}
    if header:
        with open(header, encoding="utf-8") as f:
            for match in re.finditer(r'#define OV_PRODUCT_(\w+) "(.*)"', f.read()):
                product[match.group(1)] = match.group(2)
            f.seek(0)
            major = re.search(r"#define OV_PRODUCT_VERSION_PARTS (\d+)", f.read()).group(1)
        if not product["KEY_NAME"]:
            # The program's rule: the name, then a blank and the major version unless it ends in a digit.
            name = product["NAME"]
            product["KEY_NAME"] = name if name[-1:].isdigit() else f"{name} {major}"
    return product


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    env_file, ovpack, payload = sys.argv[1:4]
    product = product_identity(sys.argv[4] if len(sys.argv) > 4 else None)
    PRODUCT_KEY = UNINSTALL_KEY + "\\" + product["KEY_NAME"]
    env = wine_env(env_file)
    wine = lambda *args: subprocess.run(["wine", *args], env=env, capture_output=True, text=True,
                                        errors="replace").stdout
    unix = lambda path: wine("winepath", "-u", path).strip()
    problems = []

    print("== The Uninstall entry", PRODUCT_KEY)
    values = {}
    for line in wine("reg", "query", PRODUCT_KEY).splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
            print(f"  {parts[0]:<15} {parts[1]:<10} {values[parts[0]]}")
    if len(values) != 12:
        problems.append(f"the Uninstall entry has {len(values)} values, not 12")
    uninstaller = values.get("UninstallString", "")
    install_folder = uninstaller.rpartition("\\")[0]
    if not install_folder:
        problems.append("no UninstallString: the installation folder is unknown")

    print("\n== The files, against the payload's listing")
    listing = subprocess.run([ovpack, "list", payload], check=True, capture_output=True, text=True).stdout
    roots = {"<InstallPath>": install_folder, "<CommonData>": COMMON_DATA,
             "<SamplePath>": COMMON_DESKTOP + "\\" + product["NAME"] + " Examples"}
    unix_roots = {name: unix(path) if path else "" for name, path in roots.items()}
    counts = {}
    good = 0
    lines = [line.split("\t") for line in listing.splitlines()]
    for kind, size, crc, destination, source in lines:
        placeholder, _, rest = destination.partition("\\")
        folder = os.path.join(unix_roots.get(placeholder, ""), *rest.split("\\")) if rest else unix_roots.get(placeholder, "")
        path = os.path.join(folder, source.replace("\\", "/").rsplit("/", 1)[-1])
        counts[kind] = counts.get(kind, 0) + 1
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            problems.append(f"missing: {path}")
            continue
        if len(data) != int(size) or format(zlib.crc32(data), "08x") != crc:
            problems.append(f"wrong content: {path}")
            continue
        good += 1
    print(f"  {good} of {len(lines)} files present with the listed size and CRC-32 "
          f"(by kind: {', '.join(f'{n} of kind {k}' for k, n in sorted(counts.items()))})")
    for name, path in roots.items():
        print(f"  {name:<14} {path}")

    print("\n== The shortcuts")
    start_menu = COMMON_PROGRAMS + "\\" + product["PUBLISHER"] + "\\" + product["KEY_NAME"]
    title_link = product["TITLE"] + ".lnk"
    for folder, name in ((start_menu, title_link), (start_menu, "Uninstall " + product["NAME"] + ".lnk"),
                         (COMMON_DESKTOP, title_link)):
        path = os.path.join(unix(folder), name)
        present = os.path.isfile(path)
        print(f"  {'present' if present else 'MISSING'}: {folder}\\{name}")
        if not present:
            problems.append(f"missing shortcut {folder}\\{name}")

    if product["NAME"] == "Vestrilo":
        # What the demo's main program registers in its registration run.
        print("\n== The product's own registration (.vestrilo)")
        registration = wine("reg", "query", r"HKLM\Software\Classes\.vestrilo").strip()
        print("  " + (registration.replace("\n", "\n  ") if registration else "MISSING"))
        if "Vestrilo.Document" not in registration:
            problems.append("the product's registration is missing")

    print("\n== Uninstall.ulog, as `ovpack log` reads it")
    ulog = os.path.join(unix(install_folder), "Uninstall.ulog") if install_folder else ""
    read = subprocess.run([ovpack, "log", ulog], capture_output=True, text=True) if ulog else None
    if not read or read.returncode != 0:
        problems.append("the uninstall log cannot be read")
    else:
        entries = [l for l in read.stdout.splitlines() if l[:1].isdigit()]
        for line in read.stdout.splitlines():
            if not line[:1].isdigit():
                print("  " + line)
        failed = [l for l in entries if l.split("\t")[3] != "1"]
        print(f"  {len(entries)} entries, {len(failed)} not ok")
        if failed:
            problems.append(f"{len(failed)} log entries not ok")

    print()
    if problems:
        print("PROBLEMS:\n  " + "\n  ".join(problems))
        return 1
    print(f"{product['TITLE']} is installed as the payload lists it.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
