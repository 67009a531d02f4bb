# SPDX-License-Identifier: MIT
"""One Windows program run under Wine, for the checks that read its output.

Now and then, on a loaded machine, Wine fails to create the process at all:
its launcher prints that the application could not be started ("...
ShellExecuteEx failed: Internal error.") and exits 1 before the program has
run. That says nothing about the program, so such a launch is tried again,
a few times; any other answer is the program's. calvix.exe never prints
the launcher's words itself."""
import subprocess
import sys
import time

LAUNCH_FAILED = b"ShellExecuteEx failed"
TRIES = 6


def launch_failed(p):
    return p.returncode == 1 and LAUNCH_FAILED in p.stdout + p.stderr


def wine(args, stdin=b""):
    """subprocess.run(["wine", *args]) with stdin, output captured."""
    for attempt in range(TRIES):
        p = subprocess.run(["wine", *args], input=stdin, capture_output=True)
        if not launch_failed(p) or attempt == TRIES - 1:
            return p
        sys.stderr.write("wine could not start %s; trying again\n" % args[0])
        time.sleep(0.5 * (attempt + 1))


def main():
    # As a command: winerun.py PROGRAM [ARG...], standard input passed on.
    p = wine(sys.argv[1:], sys.stdin.buffer.read())
    sys.stdout.buffer.write(p.stdout)
    sys.stderr.buffer.write(p.stderr)
    return p.returncode


if __name__ == "__main__":
    sys.exit(main())
