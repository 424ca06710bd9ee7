#!/usr/bin/env python3
"""Checks that a program runs on Windows XP SP3 as far as its import table tells, and that no
DLL placed beside it can be loaded through it: a PE32 i386 GUI program (or console program,
with --console) that imports only from the DLLs Windows always takes from its system folder
(its known DLLs; comctl32 comes through the program's manifest) and none of the functions added
to Windows after XP that a MinGW build can pull in. Any other DLL (version.dll, uxtheme.dll...)
Windows looks for in the program's own folder first: the program loads it at run time from the
system folder instead.

usage: check_imports.py [--console] OBJDUMP PROGRAM.exe     (reads `OBJDUMP -p PROGRAM.exe`)
       check_imports.py [--console] --dump FILE             (reads saved `objdump -p` output)
Exit 0 when the program passes, 1 with one line per finding otherwise."""
import re
import subprocess
import sys

# DLLs Windows always takes from its system folder (its known DLLs), and comctl32, which the
# manifest takes from the system's side-by-side store.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll",
    "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "ws2_32.dll",
    "rpcrt4.dll", "imm32.dll",
}
# Functions of kernel32 and advapi32 newer than Windows XP SP3 that the toolchain's runtime
# libraries, Boost or our own code may use.
POST_XP_FUNCTIONS = [
    r"GetTickCount64",
    r"AcquireSRWLock\w*", r"ReleaseSRWLock\w*", r"InitializeSRWLock", r"TryAcquireSRWLock\w*",
    r"\w*ConditionVariable\w*",
    r"InitOnce\w*",
    r"\w*LocaleName\w*", r"LCIDToLocaleName", r"LocaleNameToLCID", r"GetUserDefaultLocaleName",
    r"CompareStringEx", r"LCMapStringEx", r"GetLocaleInfoEx", r"GetNLSVersionEx", r"EnumSystemLocalesEx",
    r"GetFileInformationByHandleEx", r"SetFileInformationByHandle", r"CreateSymbolicLink\w*",
    r"GetFinalPathNameByHandle\w*", r"Fls(Alloc|GetValue|SetValue|Free)",
    r"CreateEventEx\w*", r"CreateMutexEx\w*", r"CreateSemaphoreEx\w*", r"WaitOnAddress", r"WakeByAddress\w*",
    r"GetSystemTimePreciseAsFileTime", r"GetCurrentProcessorNumber\w*", r"QueryFullProcessImageName\w*",
    r"InterlockedCompareExchange64", r"GetErrorMode", r"RegGetValue\w*", r"RegDeleteTree\w*",
    r"RegDeleteKeyEx\w*", r"RegSetKeyValue\w*", r"SHGetKnownFolderPath", r"TaskDialog\w*",
    r"SetProcessDPIAware", r"ChangeWindowMessageFilter\w*", r"GetProductInfo",
]
POST_XP = re.compile(r"^(?:" + "|".join(POST_XP_FUNCTIONS) + r")$")


def findings(dump, console=False):
    found = []
    if not re.search(r"file format pei-i386", dump):
        found.append("not a PE32 i386 program")
    magic = re.search(r"^Magic\s+([0-9a-fA-F]+)", dump, re.M)
    if not magic or magic.group(1).lower() != "010b":
        found.append("not PE32 (optional header magic %s)" % (magic.group(1) if magic else "missing"))
    subsystem = re.search(r"^Subsystem\s+([0-9a-fA-F]+)", dump, re.M)
    wanted = 3 if console else 2
    if not subsystem or int(subsystem.group(1), 16) != wanted:
        found.append("not a %s program (subsystem %s)" % ("console" if console else "GUI",
                                                          subsystem.group(1) if subsystem else "missing"))
    dll = None
    dlls = 0
    for line in dump.splitlines():
        name = re.match(r"^\s*DLL Name:\s*(\S+)", line)
        if name:
            dll = name.group(1)
            dlls += 1
            if dll.lower() not in SYSTEM_DLLS:
                found.append("imports from %s, which Windows may take from the program's folder" % dll)
            if dll.lower() == "bcrypt.dll":
                found.append("imports from bcrypt.dll (Windows Vista and later)")
            continue
        entry = re.match(r"^\s+[0-9a-fA-F]+\s+[0-9]+\s+(\S+)\s*$", line)
        if dll and entry and POST_XP.match(entry.group(1)):
            found.append("imports %s!%s, which Windows XP does not have" % (dll, entry.group(1)))
    if dlls == 0:
        found.append("no import table found")
    return found


def main(argv):
    console = len(argv) > 1 and argv[1] == "--console"
    if console:
        argv = argv[:1] + argv[2:]
    if len(argv) == 3 and argv[1] == "--dump":
        with open(argv[2], encoding="utf-8") as f:
            dump = f.read()
    elif len(argv) == 3:
        dump = subprocess.run([argv[1], "-p", argv[2]], check=True, capture_output=True, text=True).stdout
    else:
        sys.stderr.write(__doc__)
        return 2
    found = findings(dump, console)
    for line in found:
        print(line)
    if not found:
        print("imports fit Windows XP SP3: PE32 i386 %s program, known system DLLs only" %
              ("console" if console else "GUI"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
