#!/usr/bin/env python3
"""The import-table check against small objdump outputs: a program that fits Windows XP, and
one fault of each kind the check must catch."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_imports  # noqa: E402

HEADER = """
Setup.exe:     file format pei-i386

Magic\t\t\t010b\t(PE32)
Subsystem\t\t{subsystem}\t(Windows GUI)
"""
TABLE = """
\tDLL Name: {dll}
\tvma:  Hint/Ord Member-Name Bound-To
{functions}
"""


def dump(imports, subsystem="00000002", fmt="pei-i386", magic="010b"):
    text = HEADER.format(subsystem=subsystem).replace("pei-i386", fmt).replace("010b", magic)
    for dll, functions in imports.items():
        rows = "\n".join("\t1bd758\t   %d  %s" % (i, f) for i, f in enumerate(functions))
        text += TABLE.format(dll=dll, functions=rows)
    return text


GOOD = {"KERNEL32.dll": ["GetTickCount", "VerSetConditionMask", "GetFileInformationByHandle", "TlsAlloc"],
        "USER32.dll": ["MessageBoxW"], "msvcrt.dll": ["malloc"]}


class CheckImports(unittest.TestCase):
    def test_a_program_that_fits_xp_passes(self):
        self.assertEqual(check_imports.findings(dump(GOOD)), [])

    def test_each_post_xp_function_is_found(self):
        for function in ["GetTickCount64", "AcquireSRWLockExclusive", "ReleaseSRWLockShared", "InitializeSRWLock",
                         "TryAcquireSRWLockExclusive", "SleepConditionVariableCS", "WakeAllConditionVariable",
                         "InitOnceExecuteOnce", "GetUserDefaultLocaleName", "LCIDToLocaleName", "LocaleNameToLCID",
                         "CompareStringEx", "LCMapStringEx", "GetFileInformationByHandleEx",
                         "SetFileInformationByHandle", "CreateSymbolicLinkW", "GetFinalPathNameByHandleW",
                         "FlsAlloc", "FlsGetValue", "FlsSetValue", "FlsFree"]:
            imports = dict(GOOD)
            imports["KERNEL32.dll"] = GOOD["KERNEL32.dll"] + [function]
            found = check_imports.findings(dump(imports))
            self.assertEqual(len(found), 1, function)
            self.assertIn(function, found[0])

    def test_bcrypt_and_foreign_dlls_are_found(self):
        found = check_imports.findings(dump(dict(GOOD, **{"bcrypt.dll": ["BCryptGenRandom"]})))
        self.assertTrue(any("bcrypt.dll" in f for f in found))
        found = check_imports.findings(dump(dict(GOOD, **{"libwinpthread-1.dll": ["pthread_mutex_lock"]})))
        self.assertEqual(found, ["imports from libwinpthread-1.dll, which Windows may take from the program's folder"])

    def test_system_dlls_that_windows_searches_beside_the_program_first_are_found(self):
        for dll in ["VERSION.dll", "uxtheme.dll", "dwmapi.dll", "propsys.dll", "userenv.dll", "winmm.dll",
                    "CRYPTBASE.dll", "oleacc.dll", "secur32.dll", "dbghelp.dll"]:
            found = check_imports.findings(dump(dict(GOOD, **{dll: ["SomeFunction"]})))
            self.assertEqual(found, ["imports from %s, which Windows may take from the program's folder" % dll])

    def test_console_64_bit_or_empty_programs_are_found(self):
        self.assertEqual(len(check_imports.findings(dump(GOOD, subsystem="00000003"))), 1)
        self.assertEqual(check_imports.findings(dump(GOOD, subsystem="00000003"), console=True), [])
        self.assertEqual(len(check_imports.findings(dump(GOOD), console=True)), 1)
        self.assertEqual(len(check_imports.findings(dump(GOOD, fmt="pei-x86-64", magic="020b"))), 2)
        self.assertEqual(check_imports.findings(dump({})), ["no import table found"])


if __name__ == "__main__":
    unittest.main()
