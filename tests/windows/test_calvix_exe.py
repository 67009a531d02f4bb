# SPDX-License-Identifier: MIT
"""What calvix.exe does with standard input that the native tool's contract
cannot say: Windows line ends, and bytes that a C library in text mode would
take for the end of the input. CALVIX_EXE is the exe, run under Wine,
CALVIX_NATIVE the native tool it must agree with."""
import os
import subprocess
import sys
import unittest

from winerun import wine

EXE = os.environ["CALVIX_EXE"]
NATIVE = os.environ["CALVIX_NATIVE"]


def run(cmd, stdin):
    p = subprocess.run(cmd, input=stdin, capture_output=True)
    return p.returncode, p.stdout


def run_exe(args, stdin):
    p = wine([EXE, *args], stdin)
    return p.returncode, p.stdout


class StandardInput(unittest.TestCase):
    # (what the exe reads, the Unix text the native tool must read for the
    # same answer)
    CASES = [
        (b"x = 2\r\nx * 3\r\n", b"x = 2\nx * 3\n"),
        (b"1\n2\n", b"1\n2\n"),                      # Unix line ends work too
        (b"1\r\n2", b"1\n2"),                        # the last line needs no line end
        (b"1\r\r\n", b"1\r\n"),                      # only the CR of CR LF is the line end
        (b"1\r2\r\n", b"1\r2\n"),
        (b"1\r", b"1\r"),
        (b"1\r\n\x1a\r\n2\r\n", b"1\n\x1a\n2\n"),    # Ctrl-Z is a byte, not the end
        (b"1\x1a\r\n3 + 4\r\n", b"1\x1a\n3 + 4\n"),
        (b"\xe9\r\n\xff\r\n\x01\r\n5\r\n", b"\xe9\n\xff\n\x01\n5\n"),
        (b"\r\n\r\n", b"\n\n"),
        (b"", b""),
    ]

    def test_same_answers_as_native(self):
        for exe_in, native_in in self.CASES:
            with self.subTest(stdin=exe_in):
                code, out = run_exe([], exe_in)
                want_code, want = run([NATIVE], native_in)
                self.assertEqual((code, out.replace(b"\r\n", b"\n")), (want_code, want))

    def test_lines_end_in_crlf(self):
        self.assertEqual(run_exe(["1+2", "0.1", "(1"], b"")[1],
                         b"3\r\n0.1\r\nerror 2: right parenthesis expected at column 3\r\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
