# SPDX-License-Identifier: MIT
"""The library exports exactly the names of its export list that are built."""
import subprocess
import sys

lib, expected = sys.argv[1], set(sys.argv[2].split(";"))
out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, capture_output=True, text=True).stdout
names = {line.split()[-1] for line in out.splitlines() if line.strip()}
if names != expected:
    print("exported:", sorted(names))
    print("expected:", sorted(expected))
    print("unexpected:", sorted(names - expected), "missing:", sorted(expected - names))
    sys.exit(1)
print("exports:", " ".join(sorted(names)))
