#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of a Markdown page as written: every ```c or ```cpp
block that is followed by an ```output block is compiled against the built
library, run, and must print exactly that output; every ```pycon block is a
doctest, the blocks of a page one session (names made in one are seen by
the next).
    check_doc.py PAGE.md
Environment: CC, CXX, CALVIX_CFLAGS (flags the library was built with),
CALVIX_INCLUDE, CALVIX_LIBDIR, and for Python PYTHONPATH."""
import doctest
import os
import re
import shlex
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"^```(\w+)\n(.*?)^```\n", re.S | re.M)


def main(page):
    text = open(page, encoding="utf-8").read()
    blocks = [(m.group(1), m.group(2), text.count("\n", 0, m.start()) + 1) for m in BLOCK.finditer(text)]
    failures = ran = 0
    session = {}
    with tempfile.TemporaryDirectory() as tmp:
        for i, (lang, body, line) in enumerate(blocks):
            where = f"{page}:{line}"
            if lang in ("c", "cpp"):
                if i + 1 >= len(blocks) or blocks[i + 1][0] != "output":
                    print(f"{where}: a C example without an output block")
                    failures += 1
                    continue
                src, exe = os.path.join(tmp, f"ex{i}.{lang}"), os.path.join(tmp, f"ex{i}")
                open(src, "w").write(body)
                compiler, std = (os.environ.get("CC", "cc"), "-std=c11") if lang == "c" else \
                    (os.environ.get("CXX", "c++"), "-std=c++20")
                cc = [compiler, *shlex.split(os.environ.get("CALVIX_CFLAGS", "")), std,
                      "-Wall", "-Wextra", "-Werror", "-I", os.environ["CALVIX_INCLUDE"], src, "-o", exe,
                      "-L", os.environ["CALVIX_LIBDIR"], "-lcalvix", "-lm", "-Wl,-rpath," + os.environ["CALVIX_LIBDIR"]]
                p = subprocess.run(cc, capture_output=True, text=True)
                if p.returncode:
                    print(f"{where}: does not compile:\n{p.stderr}")
                    failures += 1
                    continue
                p = subprocess.run([exe], capture_output=True, text=True, timeout=60)
                ran += 1
                if p.returncode or p.stdout != blocks[i + 1][1]:
                    print(f"{where}: exit {p.returncode}, printed:\n{p.stdout}{p.stderr}expected:\n{blocks[i + 1][1]}")
                    failures += 1
            elif lang == "pycon":
                test = doctest.DocTestParser().get_doctest(body, session, where, page, line)
                runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
                runner.run(test, clear_globs=False)
                session = test.globs
                ran += 1
                failures += runner.failures
    print(f"{page}: {ran} examples, {failures} failures")
    return 1 if failures or not ran else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
