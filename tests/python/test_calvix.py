"""The calvix Python module against the built libcalvix.so.

ctest sets CALVIX_LIBRARY to the library and PYTHONPATH to python/. All
tests in this process share one engine, whose table has room for only six
variables: tests here use x and n; anything that needs a fresh engine runs
in a child interpreter.
"""

import ctypes
import os
import subprocess
import sys
import textwrap
import threading
import unittest

import calvix

F32_PI = ctypes.c_float(3.141592653589793).value


def child(code, **env):
    """Run code in a fresh interpreter (a fresh engine); its stdout."""
    full = dict(os.environ)
    for k, v in env.items():
        if v is None:
            full.pop(k, None)
        else:
            full[k] = v
    r = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                       env=full, capture_output=True, text=True, timeout=60)
    return r


class Evaluation(unittest.TestCase):
    def test_values(self):
        cases = [
            ("7/2", 3.0),
            ("7.0/2", 3.5),
            ("2^3^2", 64.0),
            ("-(2^2)", -4.0),
            ("pi", F32_PI),
            ("16777217", 16777216.0),  # the result is a float
            ("1e999", float("inf")),
            ("len(12.50)", 5.0),
        ]
        for text, want in cases:
            for form in (text, text.encode()):
                with self.subTest(text=form):
                    self.assertEqual(calvix.expres(form), want)
                    self.assertIs(calvix.chkexpr(form), True)

    def test_failures_are_zero_and_false(self):
        for text in ["", "   ", "1+", "(1", "1 2", "7/0", "sin 1", b"1\r", b"\xff"]:
            with self.subTest(text=text):
                self.assertEqual(calvix.expres(text), 0.0)
                self.assertIs(calvix.chkexpr(text), False)

    def test_variables_persist_between_calls(self):
        self.assertEqual(calvix.expres("x = 2*pi, x/2"), F32_PI)
        self.assertEqual(calvix.expres("x"), ctypes.c_float(2 * 3.141592653589793).value)
        # chkexpr evaluates too, assignment included.
        self.assertTrue(calvix.chkexpr("x = 5"))
        self.assertEqual(calvix.expres("x + 1"), 6.0)

    def test_bytes_like_texts(self):
        self.assertEqual(calvix.expres(bytearray(b"1+2")), 3.0)
        self.assertEqual(calvix.expres(memoryview(b"1+3")), 4.0)


class Length(unittest.TestCase):
    def test_matstrlen(self):
        cases = [
            ("", 0),
            ("abc", 3),
            (b"\x01\xff", 2),
            ("\u00e9", 2),  # a str counts its UTF-8 bytes
            ("a" * 65537, 1),  # the count is 16 bits wide
        ]
        for text, want in cases:
            with self.subTest(text=text[:8]):
                self.assertEqual(calvix.matstrlen(text), want)


class BadArguments(unittest.TestCase):
    def test_zero_byte_is_refused(self):
        # The library would stop at the zero and evaluate "1", silently.
        for text in ["1\0+1", b"1\0"]:
            with self.subTest(text=text):
                for fn in (calvix.expres, calvix.chkexpr, calvix.matstrlen):
                    self.assertRaises(ValueError, fn, text)

    def test_other_types_are_refused(self):
        for value in [None, 5, 1.5, ["1"]]:
            with self.subTest(value=value):
                self.assertRaises(TypeError, calvix.expres, value)


class Threads(unittest.TestCase):
    def test_concurrent_calls_do_not_interleave(self):
        # The engine is not re-entrant; every increment must land.
        calvix.expres("n = 0")
        per, count = 300, 8

        def work():
            for _ in range(per):
                calvix.chkexpr("n = n + 1")

        threads = [threading.Thread(target=work) for _ in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(calvix.expres("n"), float(per * count))


class FreshEngine(unittest.TestCase):
    def test_random_sequence_from_load(self):
        r = child("""
            import calvix
            print([calvix.expres("rnd(32767)") for _ in range(4)])
        """)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), "[41.0, 18467.0, 6334.0, 26500.0]")

    def test_variable_limit(self):
        r = child("""
            import calvix
            print([calvix.chkexpr(v + " = 1") for v in "abcdfgh"], calvix.expres("a + g"))
        """)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(),
                         "[True, True, True, True, True, True, False] 2.0")


class Loading(unittest.TestCase):
    def test_missing_library_named_by_environment(self):
        r = child("""
            import calvix
            try:
                calvix.expres("1")
            except calvix.LibraryNotFound as exc:
                print("not found:", exc)
        """, CALVIX_LIBRARY="/nonexistent/libcalvix.so")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("not found:", r.stdout)
        self.assertIn("/nonexistent/libcalvix.so", r.stdout)
        self.assertIn("CALVIX_LIBRARY", r.stdout)

    def test_nothing_found_anywhere(self):
        r = child("""
            import calvix
            calvix._INSTALLED = None
            calvix._SYSTEM_NAMES = ["libcalvix-absent.so.9"]
            calvix.ctypes.util.find_library = lambda name: None
            try:
                calvix.matstrlen("1")
            except OSError as exc:
                print(type(exc).__name__, exc)
        """, CALVIX_LIBRARY=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("LibraryNotFound"), r.stdout)
        self.assertIn("libcalvix-absent.so.9", r.stdout)

    def test_a_library_that_is_not_calvix(self):
        r = child("""
            import calvix, ctypes.util
            try:
                calvix.load(ctypes.util.find_library("m") or "libm.so.6")
            except calvix.LibraryNotFound as exc:
                print("refused:", exc)
        """)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("not a Calvix library", r.stdout)

    def test_explicit_load(self):
        path = os.environ["CALVIX_LIBRARY"]
        r = child("""
            import calvix, sys
            print(calvix.load(sys.argv[0]) == sys.argv[0], calvix.expres("1+1"))
        """.replace("sys.argv[0]", repr(path)), CALVIX_LIBRARY=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), "True 2.0")


if __name__ == "__main__":
    unittest.main()
