#!/usr/bin/env python3
"""Checks examples/vba/Calvix.bas against the export list, since there is no
Office here to compile it: every engine entry is declared for VBA7 (PtrSafe)
and for older VBA, from calvix.dll, taking one ByVal String (a pointer to
an 8-bit zero-terminated copy) and returning the type the DLL returns in the
same registers (float: Single; 16 bits: Integer); and no declaration asks
calvix.dll for anything else.
    check_vba.py Calvix.bas exports.txt"""
import re
import sys

RETURNS = {"EXPRES": "Single", "CHKEXPR": "Integer", "MATSTRLEN": "Integer"}
DECLARE = re.compile(r'^\s*(?:Private\s+|Public\s+)?Declare\s+(PtrSafe\s+)?Function\s+(\w+)\s+Lib\s+"([^"]+)"'
                     r'(?:\s+Alias\s+"([^"]+)")?\s*\(([^)]*)\)\s*As\s+(\w+)\s*$', re.I)


def main(bas, exports):
    engine = [line.split()[0] for line in open(exports) if re.match(r"[A-Za-z]", line) and line.split()[2] == "engine"]
    branch, found, errors = None, {}, []
    for n, line in enumerate(open(bas, newline=""), 1):
        if not line.endswith("\r\n"):
            errors.append(f"line {n}: no CR LF line end (the VBA editor's import wants one)")
        line = line.rstrip("\r\n")
        if re.match(r"\s*#If\s+VBA7\s+Then", line, re.I):
            branch = "vba7"
        elif re.match(r"\s*#Else", line, re.I) and branch == "vba7":
            branch = "old"
        elif re.match(r"\s*#End\s+If", line, re.I):
            branch = None
        m = DECLARE.match(line)
        if not m or m.group(3).lower() != "calvix.dll":
            continue
        ptrsafe, name, _, alias, params, ret = m.groups()
        entry = alias or name
        where = f"line {n}: {entry}"
        if entry not in engine:
            errors.append(f"{where}: calvix.dll exports no such name")
            continue
        if branch is None or bool(ptrsafe) != (branch == "vba7"):
            errors.append(f"{where}: PtrSafe belongs in the #If VBA7 branch only")
        if not re.fullmatch(r"\s*ByVal\s+\w+\s+As\s+String\s*", params, re.I):
            errors.append(f"{where}: the argument must be ByVal ... As String")
        if ret.lower() != RETURNS[entry].lower():
            errors.append(f"{where}: returns {RETURNS[entry]}, not {ret}")
        found.setdefault(entry, set()).add(branch)
    for entry in engine:
        if found.get(entry, set()) != {"vba7", "old"}:
            errors.append(f"{entry}: not declared in both the #If VBA7 and the #Else branch")
    for e in errors:
        print(f"{bas}: {e}")
    print(f"{bas}: {len(engine)} entries declared for VBA7 and older VBA" if not errors else f"{len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
