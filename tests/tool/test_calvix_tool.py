# SPDX-License-Identifier: MIT
"""The calvix tool's output contract, and its agreement with the library."""
import ctypes
import os
import re
import struct
import subprocess
import sys
import unittest

TOOL = os.environ["CALVIX_TOOL"]
LIB = os.environ["CALVIX_LIB"]
# calvix.exe runs behind a wrapper (tests/windows/wine_calvix.py) that reads
# and writes the exe's streams itself: what the exe's own descriptors are
# is not for these tests to set there.
OWN_STREAMS = "CALVIX_EXE" not in os.environ


def run(*args, stdin=None, env=None):
    p = subprocess.run([TOOL, *args], input=stdin, capture_output=True, env=env)
    return p.returncode, p.stdout.decode("latin-1").splitlines(), p.stderr.decode()


def first_words(lines):
    # The column after a failure is optional in the contract.
    return [re.sub(r" at column \d+$", "", line) for line in lines]


class Contract(unittest.TestCase):
    def test_the_example_session(self):
        code, out, _ = run("2^3^2", "-2^2", "7/2", "7.5 % 2", "x = 3, x + 1", "(1")
        self.assertEqual(code, 1)
        self.assertEqual(first_words(out), ["64", "error 10: power of non positive int number", "3", "1.5", "4",
                                            "error 2: right parenthesis expected"])

    def test_random_sequence_from_a_fresh_process(self):
        code, out, _ = run(*["rnd(32767)"] * 4)
        self.assertEqual((code, out), (0, ["41.0", "18467.0", "6334.0", "26500.0"]))

    def test_string_functions(self):
        code, out, _ = run("len(cat(ab, cd))", "ucase(pi)", "ltrim(abc, 1, 2)", "ucase(len(ab))", "sin 1", "ln(0)")
        self.assertEqual(first_words(out), ["4", "3.141592653589793", "0",
                                            "error 4: right parenthesis after func name expected",
                                            "error 3: left parenthesis after func name expected",
                                            "-1.7976931348623157e+308"])

    def test_number_forms(self):
        cases = {"2.0": "2.0", "0.1": "0.1", "1e20": "1e+20", "-0.0": "-0.0", "2^(100*100)": "1.7976931348623157e+308",
                 "1e400": "inf", "-1e400": "-inf", "100": "100", "-7": "-7", "200": "200.0", "1/3.0": "0.3333333333333333",
                 "2^30*2": "-2147483648", "5e-324": "5e-324", "123456789012345678": "1.2345678901234568e+17"}
        code, out, _ = run(*cases.keys())
        self.assertEqual(code, 0)
        self.assertEqual(out, list(cases.values()))
        _, out, _ = run("1e400-1e400")
        self.assertIn(out[0], ("nan", "-nan"))

    def test_doubles_are_laid_out_as_python_repr(self):
        # Positional for decimal exponents -4 to 15, scientific beyond; the
        # digits are the shortest that read back either way.
        cases = {"200000.0": "200000.0", "123456.0": "123456.0", "0.0001": "0.0001", "0.00012345": "0.00012345",
                 "0.00001": "1e-05", "0.000015": "1.5e-05", "1234567890123456.0": "1234567890123456.0",
                 "12345678901234567.0": "1.2345678901234568e+16", "1e16": "1e+16", "1e15": "1000000000000000.0",
                 "-1e15": "-1000000000000000.0", "-0.00001": "-1e-05", "1.5": "1.5", "-2.5e-3": "-0.0025",
                 "0.0": "0.0", "1e300": "1e+300", "1e-300": "1e-300", "181": "181.0", "1.25e5": "125000.0"}
        code, out, _ = run(*cases.keys())
        self.assertEqual(code, 0)
        self.assertEqual(out, list(cases.values()))
        for text, line in zip(cases, out):
            self.assertEqual(repr(float(text)), line, text)

    def test_every_double_reads_back(self):
        texts = ["pi", "e", "1/3.0", "sin(1)", "2^0.5", "1e-310", "rnd(1)", "exp(700)"]
        _, out, _ = run(*texts)
        for line in out:
            self.assertRegex(line, r"[.e]|inf|nan")
            float(line)  # parses

    def test_failure_reports_the_column(self):
        _, out, _ = run("1 + * 2")
        self.assertEqual(out, ["error 5: syntax error at column 5"])

    def test_the_column_is_where_the_stopping_token_begins(self):
        cases = [("abc def", 12, 5), ("1 2", 12, 3), ("(1", 2, 3), ("sin 1", 3, 5), ("1/0", 6, 4),
                 ("1/0 + 5", 6, 5), ("", 5, 1), ("  )", 5, 3), ("q" * 200, 15, 1), ("1 + " + "q" * 200, 15, 5),
                 ("1 2\t", 12, 3), ("\xe9", 5, 1), ("floor(2.5)", 1, 1), ("1 + w (3)", 1, 5)]
        for text, number, column in cases:
            with self.subTest(text=text):
                _, out, _ = run(text.encode("latin-1"))
                self.assertRegex(out[0], r"^error %d: .* at column %d$" % (number, column))

    def test_strict_names(self):
        code, out, _ = run("--strict", "x", "x = 2, x * 3", "1 + yy", "w(3)", "ucase(x)")
        self.assertEqual(code, 1)
        self.assertEqual(out, ["error 16: unknown variable at column 1", "6", "error 16: unknown variable at column 5",
                               "error 1: unknown function name at column 1", "error 16: unknown variable at column 1"])
        code, out, _ = run("--strict", stdin=b"y\ny = 4\ny + 1\n")
        self.assertEqual((code, out), (1, ["error 16: unknown variable at column 1", "4", "5"]))
        self.assertEqual(run("--strict", "--check", "q")[1], ["0"])
        self.assertEqual(run("x")[1], ["0"], "without it a read makes the name")

    def test_standard_input_one_expression_per_line(self):
        code, out, _ = run(stdin=b"x = 2\nx * 3\n1\r\n\n2")
        self.assertEqual(code, 1)
        self.assertEqual(first_words(out), ["2", "6", "error 12: end of input expected", "error 5: syntax error", "2"])
        code, out, _ = run(stdin=b"")
        self.assertEqual((code, out), (0, []))

    def test_exit_status_and_usage(self):
        self.assertEqual(run("1")[0], 0)
        self.assertEqual(run("1", "(")[0], 1)
        code, out, err = run("--bogus")
        self.assertEqual((code, out), (2, []))
        self.assertIn("--bogus", err)
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn("Exit status", "\n".join(out))
        # A text that merely begins with signs is an expression, -- ends options.
        self.assertEqual(run("--3")[1], ["3"])
        self.assertEqual(run("--", "--x")[1], ["0"])

    @unittest.skipUnless(OWN_STREAMS, "the tool's streams are a wrapper's")
    def test_output_that_cannot_be_written_fails(self):
        # A result lost on the way out is no success.
        cases = [(">/dev/full", ["1"]), (">&-", ["1"]), (">/dev/full", ["1", "(", "2"]),
                 (">/dev/full", ["--version"]), (">/dev/full", ["--help"]), (">&-", ["--float", "1"])]
        for redirect, args in cases:
            with self.subTest(redirect=redirect, args=args):
                p = subprocess.run(["sh", "-c", '"$0" "$@" ' + redirect, TOOL, *args], stderr=subprocess.PIPE)
                self.assertEqual(p.returncode, 1)
                self.assertRegex(p.stderr.decode(), r"^calvix: cannot write the output: .+\n$")

    def test_zero_byte_lines(self):
        cases = [
            (b"k = 1\0 + 1000\nk\n", 1, ["error: the line holds a zero byte at column 6", "0"]),
            (b"\0\n2", 1, ["error: the line holds a zero byte at column 1", "2"]),
            (b"1\n2 \0", 1, ["1", "error: the line holds a zero byte at column 3"]),
        ]
        for stdin, code, out in cases:
            with self.subTest(stdin=stdin):
                self.assertEqual(run(stdin=stdin)[:2], (code, out))

    @unittest.skipUnless(OWN_STREAMS, "the tool's streams are a wrapper's")
    def test_a_directory_on_standard_input_fails(self):
        fd = os.open("/", os.O_RDONLY)
        self.addCleanup(os.close, fd)
        p = subprocess.run([TOOL], stdin=fd, capture_output=True)
        self.assertEqual((p.returncode, p.stdout), (1, b""))
        self.assertIn(b"cannot read standard input: Is a directory", p.stderr)

    def test_options_by_getopt(self):
        cases = [(["--fl", "7.0/2"], 0, ["3.5"]),  # a unique abbreviation
                 (["--check", "--", "--x"], 0, ["-1"]),
                 (["--float=1", "1"], 2, []),
                 (["--float", "--check"], 2, []), (["-2^2"], 1, ["error 10: power of non positive int number"]),
                 (["--", "--float"], 0, ["0"])]
        for args, code, out in cases:
            with self.subTest(args=args):
                c, o, err = run(*args)
                self.assertEqual((c, first_words(o)), (code, out), err)
                if code == 2:
                    self.assertTrue(err.startswith("calvix: "), err)
        code, out, _ = run("--ver")  # --version
        self.assertEqual(code, 0)
        self.assertRegex(out[0], r"^calvix \d+\.\d+\.\d+$")

    def test_calculator_commands_are_no_expressions_here(self):
        # Only the calculator at a terminal has :help and the others.
        self.assertEqual(run(":help", ":quit")[:2], (1, ["error 5: syntax error at column 1"] * 2))
        self.assertEqual(run(stdin=b":vars\n1\n")[:2], (1, ["error 5: syntax error at column 1", "1"]))

    def test_independent_of_the_locale(self):
        env = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
        self.assertEqual(run("1.5 * 2", "0.1", env=env)[1], ["3.0", "0.1"])


class AgreesWithTheLibrary(unittest.TestCase):
    """The tool runs the engine's driver itself; its results must be those of
    the exports: the same value (to float) and the same validity."""

    TEXTS = ["1+2", "7/2", "2^31", "16777217", "(1", "", "x = 5", "x * 2", "sin(1)", "ucase(pi)", "1e39", "-1e39",
             "1e400", "2x", "len(abc)", "1, 2.5", "rnd(32767)", "pi = 3", "pi * 2", "\xff", "7 / 0"]

    def test_same_results(self):
        lib = ctypes.CDLL(LIB)
        lib.EXPRES.restype = ctypes.c_float
        lib.EXPRES.argtypes = [ctypes.c_char_p]
        lib.CHKEXPR.restype = ctypes.c_short
        lib.CHKEXPR.argtypes = [ctypes.c_char_p]
        _, out, _ = run(*self.TEXTS)
        for text, line in zip(self.TEXTS, out):
            b = text.encode("latin-1")
            # The library evaluates each text twice (value, then validity);
            # the texts are chosen so that doing so changes no later result.
            value = lib.EXPRES(b)
            valid = lib.CHKEXPR(b)
            if line.startswith("error"):
                self.assertEqual((value, valid), (0.0, 0), text)
            else:
                self.assertEqual(valid, -1, text)
                want = struct.unpack("f", struct.pack("f", float(line)))[0] if "inf" not in line else float(line)
                self.assertEqual(value, want, text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
