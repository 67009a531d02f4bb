# SPDX-License-Identifier: MIT
"""One Windows program run under Wine, for the checks that read its output.

Now and then, on a loaded machine, Wine fails to start a program at all:
its launcher prints that the application could not be started and exits 1
before the program has run. That says nothing about the program, so such a
launch is tried again, a few times; any other answer is the program's."""
import subprocess
import time

LAUNCH_FAILED = b"ShellExecuteEx failed"
TRIES = 4


def launch_failed(p):
    return p.returncode != 0 and not p.stdout and LAUNCH_FAILED in p.stderr


def wine(args, stdin=b""):
    """subprocess.run(["wine", *args]) with stdin, output captured."""
    for attempt in range(TRIES):
        p = subprocess.run(["wine", *args], input=stdin, capture_output=True)
        if not launch_failed(p):
            break
        time.sleep(0.5 * (attempt + 1))
    return p
