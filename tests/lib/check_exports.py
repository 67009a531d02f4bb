# SPDX-License-Identifier: MIT
"""The library exports exactly the names of its export list that are built,
and those of them that are the engine's and the API's are exactly the calls
calvix.h declares.

    check_exports.py [--static] LIBRARY BUILT-NAMES HEADER-NAMES calvix.h

With --static, LIBRARY is an archive: its global symbols (weak ones aside,
which the C++ runtime's inline code leaves and a link merges) must be the
names given.
(Unique globals, inline variables, count: they could meet a client's own.)
"""
import re
import subprocess
import sys

args = sys.argv[1:]
static = args[0] == "--static"
if static:
    args = args[1:]
lib, built, listed, header = args[0], set(args[1].split(";")), set(args[2].split(";")), args[3]
failed = False

# Every function calvix.h declares: a line "TYPE CALVIX_API name(".
with open(header) as f:
    declared = set(re.findall(r"\bCALVIX_API\s+\**\s*(\w+)\s*\(", f.read()))
if declared != listed:
    print("calvix.h declares:", sorted(declared))
    print("the export list's engine and API names:", sorted(listed))
    print("only in calvix.h:", sorted(declared - listed), "only in the list:", sorted(listed - declared))
    failed = True

if static:
    out = subprocess.run(["nm", "--defined-only", "-g", lib], check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines()
             if len(line.split()) == 3 and line.split()[1] not in "wWvV"}
else:
    out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
if names != built:
    print("exported:", sorted(names))
    print("expected:", sorted(built))
    print("unexpected:", sorted(names - built), "missing:", sorted(built - names))
    failed = True
if failed:
    sys.exit(1)
print("exports:", " ".join(sorted(names)))
