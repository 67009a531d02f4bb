#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs calvix.exe (CALVIX_EXE) under Wine in place of the native calvix tool,
so that the tool's own contract tests can run against it unchanged.

Standard input reaches the exe as a Windows text file has it, every line
feed as CR LF, and its output comes back with Unix line ends: the exe must
then answer exactly what the native tool answers for the Unix text."""
import os
import sys

from winerun import wine


def main():
    args = sys.argv[1:]
    # The tool reads standard input only when no expression is given: the
    # options (-- and a letter) first, then maybe --, then expressions.
    rest = args
    while rest and rest[0].startswith("--") and rest[0][2:3].isalpha():
        rest = rest[1:]
    reads_stdin = rest in ([], ["--"])
    stdin = sys.stdin.buffer.read().replace(b"\n", b"\r\n") if reads_stdin else b""
    p = wine([os.environ["CALVIX_EXE"], *args], stdin)
    sys.stdout.buffer.write(p.stdout.replace(b"\r\n", b"\n"))
    sys.stderr.buffer.write(p.stderr.replace(b"\r\n", b"\n"))
    return p.returncode


if __name__ == "__main__":
    sys.exit(main())
