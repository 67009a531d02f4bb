# SPDX-License-Identifier: MIT
"""The bundle's import libraries for Microsoft's linker (x64/calvix.lib,
x86/calvix.lib) define, for every engine and API entry of the export list,
the symbol a client compiled with calvix.h refers to and its __imp_
pointer; the bundle's calvix.def lists the same entries with their
ordinals.

    check_implib.py lib/exports.txt BUNDLE-FOLDER
"""
import os
import re
import shutil
import subprocess
import sys


def listed(exports):
    with open(exports) as f:
        rows = [line.split() for line in f if re.match(r"[A-Za-z]", line)]
    return {name: int(ordinal) for name, ordinal, provider in rows if provider in ("engine", "api")}


def main(exports, bundle):
    want = listed(exports)
    nm = shutil.which("llvm-nm") or "llvm-nm"
    failed = 0
    for arch, prefix in (("x64", ""), ("x86", "_")):
        with open(os.path.join(bundle, arch, "calvix.def")) as f:
            entries = re.findall(r"^\s+(\w+)(@\d+)?\s+@(\d+)\s*$", f.read(), re.M)
        got = {name: int(ordinal) for name, _, ordinal in entries}
        if got != want:
            print("%s/calvix.def lists %s, the export list %s" % (arch, sorted(got.items()), sorted(want.items())))
            failed = 1
        out = subprocess.run([nm, os.path.join(bundle, arch, "calvix.lib")], check=True, capture_output=True,
                             text=True).stdout
        defined = {line.split()[-1] for line in out.splitlines() if re.match(r"^[0-9a-f]+ [TI] ", line)}
        for name, size, _ in entries:
            symbol = prefix + name + size  # x86: _EXPRES@4, the __stdcall decoration
            for s in (symbol, "__imp_" + symbol):
                if s not in defined:
                    print("%s/calvix.lib has no %s" % (arch, s))
                    failed = 1
            if arch == "x86" and not size:
                print("x86/calvix.def gives %s no argument size" % name)
                failed = 1
        print("%s/calvix.lib: %d entries" % (arch, len(entries)))
    return failed


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
