# SPDX-License-Identifier: MIT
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


def in_threads(work, count):
    """Run work in count threads at once and wait for them all."""
    threads = [threading.Thread(target=work) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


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

        in_threads(work, count)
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


class EngineValues(unittest.TestCase):
    def test_exact_int_and_float(self):
        e = calvix.Engine()
        cases = [("7/2", 3), ("7.0/2", 3.5), ("16777217", 16777217.0), ("180", 180), ("1/3.0", 1 / 3.0),
                 ("2^30*2", -2**31), ("pi", 3.141592653589793), ("-0.0", -0.0), ("1e999", float("inf"))]
        for text, want in cases:
            with self.subTest(text=text):
                got = e.eval(text)
                self.assertIs(type(got), type(want))
                self.assertEqual(got, want)
                self.assertEqual(e.eval(text.encode()), want)

    def test_errors_say_what_and_where(self):
        e = calvix.Engine()
        cases = [("(1", 2, 2, 0), ("abc def", 12, 4, 3), ("1 2", 12, 2, 1), ("", 5, 0, 0), ("1/0", 6, 3, 0),
                 ("sin 1", 3, 4, 1), ("w(3)", 1, 0, 1), ("\u00e9 + 1", 5, 0, 1), ("1 + \u00e9", 5, 4, 1),
                 (b"1 +\xff", 5, 3, 1), ("n" * 128, 15, 0, 128)]
        for text, number, offset, length in cases:
            with self.subTest(text=text):
                with self.assertRaises(calvix.EvalError) as cm:
                    e.eval(text)
                err = cm.exception
                self.assertEqual((err.number, err.offset, err.length), (number, offset, length))
                self.assertIs(err.text, text)
                self.assertIn("error %d: %s" % (number, err.message), str(err))
        with self.assertRaises(calvix.EvalError) as cm:
            e.eval("1 + * 2")
        self.assertEqual(cm.exception.message, "syntax error")

    def test_texts_are_checked_as_for_expres(self):
        e = calvix.Engine()
        self.assertRaises(ValueError, e.eval, "1\0+1")
        self.assertRaises(TypeError, e.eval, 5)


class EngineVars(unittest.TestCase):
    def test_mapping(self):
        e = calvix.Engine()
        self.assertEqual(list(e.vars), ["pi", "PI", "Pi", "e"])
        self.assertEqual(len(e.vars), 4)
        e.vars["r"] = 2
        e.vars["t"] = 0.1
        e.vars[b"u"] = 16777217
        self.assertEqual(e.eval("pi * r^2"), 12.566370614359172)
        self.assertEqual(e.eval("t * 3"), 0.30000000000000004)
        self.assertEqual(e.vars["u"], 16777217)
        self.assertIs(type(e.vars["r"]), int)
        self.assertIn("t", e.vars)
        self.assertNotIn("nope", e.vars)
        self.assertNotIn("a\0b", e.vars)
        self.assertEqual(e.vars.get("nope", "absent"), "absent")
        self.assertRaises(KeyError, lambda: e.vars["nope"])
        self.assertNotIn("nope", e.vars, "reading creates nothing")
        self.assertEqual(list(e.vars), ["pi", "PI", "Pi", "e", "r", "t", "u"])
        self.assertEqual(dict(e.vars)["r"], 2)
        e.eval("ucase(k1)")
        self.assertIn("K1", e.vars)

    def test_refused_names_and_values(self):
        e = calvix.Engine()
        for name in ["", "1x", "12", "sin", "ucase", "len", "cat", "ltrim", "a b", "a_b", "\u00e9t\u00e9",
                     "a\0b", "n" * 128]:
            with self.subTest(name=name):
                self.assertRaises(ValueError, e.vars.__setitem__, name, 1)
        for value in ["1", None, [1], 1j]:
            with self.subTest(value=value):
                self.assertRaises(TypeError, e.vars.__setitem__, "x", value)
        self.assertRaises(OverflowError, e.vars.__setitem__, "x", 2**31)
        self.assertRaises(TypeError, e.vars.__setitem__, 5, 1)
        self.assertRaises(TypeError, e.vars.__delitem__, "pi")
        self.assertEqual(len(e.vars), 4, "nothing was made")
        e.vars["n" * 127] = -2**31
        self.assertEqual(e.vars["n" * 127], -2**31)

    def test_full_table(self):
        e = calvix.Engine()
        for i, n in enumerate("abcdfg"):
            e.vars[n] = i
        with self.assertRaises(calvix.EvalError) as cm:
            e.vars["h"] = 1
        self.assertEqual(cm.exception.number, 13)
        self.assertEqual(cm.exception.message, "too many variables")
        self.assertNotIn("h", e.vars)
        e.vars["g"] = 2.5
        self.assertEqual(e.eval("g"), 2.5)

    def test_names_option(self):
        e = calvix.Engine(names=100)
        for i in range(96):
            e.vars["v%d" % i] = i
        self.assertEqual(len(e.vars), 100)
        with self.assertRaises(calvix.EvalError) as cm:
            e.eval("w")
        self.assertEqual(cm.exception.number, 13)
        for bad in [3, 0, -1, 4097]:
            with self.subTest(names=bad):
                self.assertRaises(ValueError, calvix.Engine, names=bad)
        self.assertRaises(TypeError, calvix.Engine, names="10")
        self.assertEqual(len(calvix.Engine(names=4).vars), 4)

    def test_reset(self):
        e = calvix.Engine()
        first = [e.eval("rnd(32767)") for _ in range(3)]
        self.assertEqual(first, [41.0, 18467.0, 6334.0])
        e.eval("pi = 3, q = 1")
        e.reset()
        self.assertEqual(list(e.vars), ["pi", "PI", "Pi", "e"])
        self.assertEqual(e.vars["pi"], 3.141592653589793)
        self.assertEqual([e.eval("rnd(32767)") for _ in range(3)], first)

    def test_engines_are_separate(self):
        a, b = calvix.Engine(), calvix.Engine()
        a.vars["x"] = 1
        self.assertNotIn("x", b.vars)
        self.assertEqual(a.eval("rnd(32767)"), 41.0)
        self.assertEqual(b.eval("rnd(32767)"), 41.0)
        self.assertEqual(a.eval("rnd(32767)"), 18467.0)

    def test_closed(self):
        with calvix.Engine() as e:
            self.assertEqual(e.eval("1"), 1)
        self.assertRaises(ValueError, e.eval, "1")
        e.close()

    def test_one_engine_from_threads(self):
        e = calvix.Engine()
        e.vars["n"] = 0
        per, count = 300, 8

        def work():
            for _ in range(per):
                e.eval("n = n + 1")

        in_threads(work, count)
        self.assertEqual(e.vars["n"], per * count)


class ProcessWideEngine(unittest.TestCase):
    def test_module_eval_and_vars_are_expres_engine(self):
        r = child("""
            import calvix
            calvix.vars["r"] = 2
            print(calvix.expres("r"), calvix.eval("r = r * 1.5"), calvix.vars["r"], list(calvix.vars)[4:])
            print(calvix.eval("rnd(32767)"), calvix.expres("rnd(32767)"))
            try:
                calvix.eval("(1")
            except calvix.EvalError as err:
                print(err.number, err.offset, repr(err.text))
        """)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["2.0 3.0 3.0 ['r']", "41.0 18467.0", "2 2 '(1'"])

    def test_version(self):
        self.assertEqual(calvix.__version__, os.environ.get("CALVIX_VERSION", calvix.__version__))
        lib = calvix._api()
        major, minor, patch = (int(p) for p in calvix.__version__.split("."))
        self.assertEqual(lib.calvix_version(), major * 10000 + minor * 100 + patch)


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
