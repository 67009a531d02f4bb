#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks examples/vba/Calvix.bas against the export list, since there is no
Office here to compile it: every engine entry is declared for VBA7 (PtrSafe)
and for older VBA, from calvix.dll, taking one ByVal String (a pointer to
an 8-bit zero-terminated copy) and returning the type the DLL returns in the
same registers (float: Single; 16 bits: Integer); a calvix_ function it
declares has the parameters calvix.h gives it, pointers and sizes as LongPtr
for VBA7 and Long before, and the result record's Type has calvix.h's
fields in order; no declaration asks calvix.dll for anything else.
    check_vba.py Calvix.bas exports.txt"""
import re
import sys

RETURNS = {"EXPRES": "Single", "CHKEXPR": "Integer", "MATSTRLEN": "Integer"}
# The calvix_ functions the module may declare: parameters as (ByVal|ByRef,
# type) and the return type; P is LongPtr for VBA7, Long before.
API = {
    "calvix_eval": ([("ByVal", "P"), ("ByVal", "String"), ("ByRef", "CalvixResult")], "Long"),
    "calvix_evaln": ([("ByVal", "P"), ("ByVal", "String"), ("ByVal", "P"), ("ByRef", "CalvixResult")], "Long"),
    "calvix_message": ([("ByVal", "Long")], "P"),
    "calvix_version": ([], "Long"),
}
# calvix_result of calvix.h, field by field.
RESULT = ["Long", "Long", "Double", "Long", "P", "P", "P"]
DECLARE = re.compile(r'^\s*(?:Private\s+|Public\s+)?Declare\s+(PtrSafe\s+)?Function\s+(\w+)\s+Lib\s+"([^"]+)"'
                     r'(?:\s+Alias\s+"([^"]+)")?\s*\(([^)]*)\)\s*As\s+(\w+)\s*$', re.I)
PARAM = re.compile(r"\s*(ByVal|ByRef)\s+\w+\s+As\s+(\w+)\s*$", re.I)


def ptr(t, branch):
    return ("LongPtr" if branch == "vba7" else "Long") if t == "P" else t


def main(bas, exports):
    listed = [line.split() for line in open(exports) if re.match(r"[A-Za-z]", line)]
    engine = [f[0] for f in listed if f[2] == "engine"]
    api = [f[0] for f in listed if f[2] == "api"]
    branch, found, errors = None, {}, []
    types, intype = {}, None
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
        m = re.match(r"\s*(?:Private\s+|Public\s+)?Type\s+(\w+)\s*$", line, re.I)
        if m:
            intype = types.setdefault((m.group(1), branch), [])
            continue
        if intype is not None:
            if re.match(r"\s*End\s+Type", line, re.I):
                intype = None
            else:
                f = re.match(r"\s*\w+\s+As\s+(\w+)\s*$", line, re.I)
                intype.append(f.group(1) if f else line.strip())
            continue
        m = DECLARE.match(line)
        if not m or m.group(3).lower() != "calvix.dll":
            continue
        ptrsafe, name, _, alias, params, ret = m.groups()
        entry = alias or name
        where = f"line {n}: {entry}"
        if entry not in engine and entry not in api:
            errors.append(f"{where}: calvix.dll exports no such name")
            continue
        if branch is None or bool(ptrsafe) != (branch == "vba7"):
            errors.append(f"{where}: PtrSafe belongs in the #If VBA7 branch only")
        if entry in engine:
            if not re.fullmatch(r"\s*ByVal\s+\w+\s+As\s+String\s*", params, re.I):
                errors.append(f"{where}: the argument must be ByVal ... As String")
            if ret.lower() != RETURNS[entry].lower():
                errors.append(f"{where}: returns {RETURNS[entry]}, not {ret}")
        else:
            if entry not in API:
                errors.append(f"{where}: no VBA signature is known for it")
                continue
            want, wantret = API[entry]
            got = [PARAM.match(p) for p in params.split(",")] if params.strip() else []
            gotp = [(g.group(1).lower(), g.group(2).lower()) if g else None for g in got]
            wantp = [(k.lower(), ptr(t, branch).lower()) for k, t in want]
            if gotp != wantp:
                errors.append(f"{where}: parameters must be " + ", ".join(f"{k} As {ptr(t, branch)}" for k, t in want))
            if ret.lower() != ptr(wantret, branch).lower():
                errors.append(f"{where}: returns {ptr(wantret, branch)}, not {ret}")
        found.setdefault(entry, set()).add(branch)
    for entry in engine:
        if found.get(entry, set()) != {"vba7", "old"}:
            errors.append(f"{entry}: not declared in both the #If VBA7 and the #Else branch")
    for entry in found:
        if entry in api and found[entry] != {"vba7", "old"}:
            errors.append(f"{entry}: not declared in both the #If VBA7 and the #Else branch")
    if any(e in api for e in found):
        for b in ("vba7", "old"):
            got = [t.lower() for t in types.get(("CalvixResult", b), [])]
            if got != [ptr(t, b).lower() for t in RESULT]:
                errors.append(f"Type CalvixResult ({b}): fields must be " + ", ".join(ptr(t, b) for t in RESULT))
    for e in errors:
        print(f"{bas}: {e}")
    declared = len(engine) + sum(1 for e in found if e in api)
    print(f"{bas}: {declared} entries declared for VBA7 and older VBA" if not errors else f"{len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
