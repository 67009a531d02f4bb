# SPDX-License-Identifier: MIT
"""The engine-only library loads nothing but the C library, the maths
library and the C++ runtime: ldd's list, every line of it, names one of
those (or the loader and the kernel's vDSO, which every program has)."""
import re
import subprocess
import sys

ALLOWED = re.compile(r"^(linux-vdso\.so\.1|linux-gate\.so\.1|ld-linux[-\w.]*\.so\.\d|libc\.so\.6|libm\.so\.6|"
                     r"libstdc\+\+\.so\.6|libgcc_s\.so\.1)$")
out = subprocess.run(["ldd", sys.argv[1]], check=True, capture_output=True, text=True).stdout
loaded = [line.split()[0].rsplit("/", 1)[-1] for line in out.splitlines() if line.strip()]
extra = [name for name in loaded if not ALLOWED.match(name)]
print(out, end="")
if not loaded or extra:
    print("also needs:", extra or "(ldd listed nothing)")
    sys.exit(1)
