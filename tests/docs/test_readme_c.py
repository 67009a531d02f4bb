# SPDX-License-Identifier: MIT
"""The README's C example, built with the README's own link line and run
from another folder: it must print what its comments show.

The line is run as written from a scratch source root whose `include` and
`build/lib` lead to this source tree's header and this build's library, so
a relative run path (which works only from the source root) fails here.
"""
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.environ["CALVIX_SOURCE"]
LIB = os.environ["CALVIX_LIBDIR"]

with open(os.path.join(SOURCE, "README.md")) as f:
    readme = f.read()
part = readme[readme.index("## Using the library"):]
demo = re.search(r"```c\n(.*?)```", part, re.S).group(1)
line = re.search(r"^    (cc demo\.c .*)$", part, re.M).group(1)
# What it prints: the comments of its printf lines, up to a colon.
want = "".join(re.match(r"\s*([^:*]*?)\s*(:.*)?$", c).group(1) + "\n"
               for c in re.findall(r"printf\(.*?/\*(.*?)\*/", demo))

with tempfile.TemporaryDirectory(prefix="calvix-readme-") as tmp:
    root = os.path.join(tmp, "calvix")
    os.makedirs(os.path.join(root, "build"))
    os.symlink(os.path.join(SOURCE, "include"), os.path.join(root, "include"))
    os.symlink(LIB, os.path.join(root, "build", "lib"))
    with open(os.path.join(root, "demo.c"), "w") as f:
        f.write(demo)
    subprocess.run(["sh", "-c", line + " -o demo"], cwd=root, check=True)
    elsewhere = os.path.join(tmp, "elsewhere")
    os.makedirs(elsewhere)
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    got = subprocess.run([os.path.join(root, "demo")], cwd=elsewhere, env=env, capture_output=True, text=True)
    if got.returncode != 0 or got.stdout != want:
        print("README's demo printed %r (status %d, %s), its comments show %r"
              % (got.stdout, got.returncode, got.stderr.strip(), want))
        sys.exit(1)
    print("README's demo, linked as README says and run from another folder:", got.stdout.split())
