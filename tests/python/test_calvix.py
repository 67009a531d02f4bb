# SPDX-License-Identifier: MIT
"""The calvix Python package, with the engine compiled in.

ctest sets PYTHONPATH to the package as built; the stage that installs the
wheel runs this file from elsewhere against the installed package. All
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
        self.assertRegex(calvix.__version__, r"^\d+\.\d+\.\d+$")


class NoLibrary(unittest.TestCase):
    def test_imports_with_no_libcalvix_in_reach(self):
        # Whatever the environment points at, the module loads no library
        # of Calvix's: the engine is inside it.
        r = child("""
            import calvix
            print(calvix.expres("1+1"), calvix.Engine().eval("7/2"))
            with open("/proc/self/maps") as f:
                print(sorted({l.split()[-1] for l in f if "calvix" in l.split()[-1]}))
        """, CALVIX_LIBRARY="/nonexistent/libcalvix.so", LD_LIBRARY_PATH="/nonexistent")
        self.assertEqual(r.returncode, 0, r.stderr)
        first, maps = r.stdout.splitlines()
        self.assertEqual(first, "2.0 3")
        loaded = [os.path.basename(p) for p in eval(maps)]
        self.assertTrue(loaded and all(n.startswith("_calvix.") for n in loaded), loaded)


    def test_a_libcalvix_in_the_same_process_keeps_its_own_engine(self):
        # The extension exports nothing but its init: the library's names
        # inside it neither stand in for a libcalvix.so's nor the reverse.
        lib = os.environ.get("CALVIX_TEST_LIBRARY")
        if not lib:
            self.skipTest("no libcalvix.so named (CALVIX_TEST_LIBRARY)")
        r = child("""
            import calvix, ctypes, sys
            lib = ctypes.CDLL(sys.argv[1])
            lib.EXPRES.restype = ctypes.c_float
            lib.EXPRES(b"w = 5")
            calvix.expres("w = 7")
            print(lib.EXPRES(b"w"), calvix.expres("w"))
        """.replace("sys.argv[1]", repr(lib)))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), "5.0 7.0")


class MappingHabits(unittest.TestCase):
    def test_keys_of_other_kinds_are_absent(self):
        e = calvix.Engine()
        for key in [5, None, 1.5, ("x",), True, b"\xff", "\u00e9", "a\0b", "n" * 128]:
            with self.subTest(key=key):
                self.assertIsNone(e.vars.get(key))
                self.assertEqual(e.vars.get(key, "absent"), "absent")
                self.assertNotIn(key, e.vars)
                self.assertRaises(KeyError, lambda: e.vars[key])

    def test_bool_is_no_number(self):
        e = calvix.Engine()
        for value in [True, False]:
            with self.subTest(value=value):
                self.assertRaises(TypeError, e.vars.__setitem__, "x", value)
                self.assertRaises(TypeError, calvix.Engine, names=value)
        self.assertNotIn("x", e.vars)

    def test_what_a_mutable_mapping_has(self):
        import collections.abc
        e = calvix.Engine()
        self.assertIsInstance(e.vars, collections.abc.MutableMapping)
        self.assertIs(e.vars, e.vars)
        e.vars.update(r=2, t=0.5)
        self.assertEqual(e.vars.setdefault("r", 7), 2)
        self.assertEqual(list(e.vars.keys())[4:], ["r", "t"])
        self.assertEqual(list(e.vars.items())[4:], [("r", 2), ("t", 0.5)])
        self.assertEqual(list(e.vars.values())[4:], [2, 0.5])
        self.assertEqual(e.vars, dict(e.vars))
        self.assertEqual(repr(e.vars), repr(dict(e.vars)))
        for remove in [lambda: e.vars.pop("r"), e.vars.popitem, e.vars.clear]:
            with self.subTest(remove=remove):
                self.assertRaises(TypeError, remove)
        self.assertEqual(len(e.vars), 6)


class Errors(unittest.TestCase):
    def test_an_eval_error_is_a_value_error(self):
        e = calvix.Engine()
        with self.assertRaises(ValueError) as cm:
            e.eval("1 +")
        self.assertIsInstance(cm.exception, calvix.EvalError)
        self.assertIsNone(cm.exception.hint)

    def test_a_full_table_says_the_limit_and_the_way_out(self):
        cases = [(10, "zz"), (4, "z"), (100, None)]
        for names, last in cases:
            with self.subTest(names=names):
                e = calvix.Engine(names=names)
                for i in range(names - 4):
                    e.vars["v%d" % i] = i
                with self.assertRaises(calvix.EvalError) as cm:
                    if last:
                        e.eval(last)
                    else:
                        e.vars["w"] = 1
                err = cm.exception
                self.assertEqual((err.number, err.message), (13, "too many variables"))
                self.assertIn("holds %d names" % names, str(err))
                self.assertIn("Engine(names=N)", str(err))
                self.assertIn("reset()", str(err))
                self.assertTrue(str(err).startswith("error 13: too many variables"), str(err))

    def test_the_process_wide_table_points_to_an_engine_of_ones_own(self):
        r = child("""
            import calvix
            try:
                calvix.eval("a=1, b=2, c=3, d=4, f=5, g=6, h=7")
            except calvix.EvalError as err:
                print(err)
        """)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("process-wide engine holds 10 names", r.stdout)
        self.assertIn("calvix.Engine(names=N)", r.stdout)

    def test_repr_str_and_pickle(self):
        import pickle
        e = calvix.Engine()
        with self.assertRaises(calvix.EvalError) as cm:
            e.eval("r +* 2")
        err = cm.exception
        self.assertEqual(repr(err), "EvalError(5, 'syntax error', offset=3, length=1, text='r +* 2')")
        self.assertEqual(str(err), "error 5: syntax error at offset 3")
        back = pickle.loads(pickle.dumps(err))
        self.assertEqual((back.number, back.message, back.offset, back.length, back.text, str(back)),
                         (5, "syntax error", 3, 1, "r +* 2", str(err)))
        made = calvix.EvalError(14, "memory overflow")
        self.assertEqual((str(made), made.offset, made.length, made.text), ("error 14: memory overflow", 0, 0, None))


class Names(unittest.TestCase):
    def test_star_import_leaves_the_builtins_alone(self):
        ns = {}
        exec("from calvix import *", ns)
        self.assertNotIn("eval", ns)
        self.assertNotIn("vars", ns)
        self.assertLessEqual({"expres", "chkexpr", "matstrlen", "Engine", "EvalError"}, set(ns))
        self.assertTrue(callable(calvix.eval))
        self.assertIsInstance(calvix.vars, calvix.Vars)

    def test_engine_reprs(self):
        e = calvix.Engine(names=100)
        self.assertEqual(repr(e), "<calvix.Engine: 4 of 100 names>")
        e.vars["r"] = 1
        self.assertEqual(repr(e), "<calvix.Engine: 5 of 100 names>")
        e.close()
        self.assertEqual(repr(e), "<calvix.Engine: closed>")
        self.assertTrue(e.closed)
        self.assertRegex(repr(calvix._shared), r"^<calvix.Engine, the process-wide one: \d+ of 10 names>$")

    def test_the_types_are_described(self):
        here = os.path.dirname(calvix.__file__)
        self.assertTrue(os.path.exists(os.path.join(here, "py.typed")))
        with open(os.path.join(here, "__init__.pyi")) as f:
            stub = f.read()
        for name in calvix.__all__ + ["eval", "vars"]:
            with self.subTest(name=name):
                self.assertRegex(stub, r"(?m)^(def|class) %s\b|^%s:" % (name, name))


class Functions(unittest.TestCase):
    def test_calls(self):
        import math
        e = calvix.Engine()
        e.define("floor", math.floor)
        e.define("atan2", math.atan2)
        e.define("big", lambda: 2**40)
        e.define("mx", max, nargs=-1)
        e.define("clamp", lambda x, lo=0, hi=1: min(max(x, lo), hi))
        e.define("clamp3", lambda x, lo=0, hi=1: min(max(x, lo), hi), nargs=3)
        e.define("sum", lambda *a: sum(a))
        cases = [("floor(2.5)", 2), ("floor(-2.5) * 2", -6), ("atan2(1, 1) * 4", math.pi), ("big()", 2.0**40),
                 ("mx(1, 7.5, 3)", 7.5), ("clamp(5)", 1), ("clamp3(5, 0, 10)", 5), ("sum()", 0),
                 ("sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", 55), ("x = floor(9.9), x", 9)]
        for text, want in cases:
            with self.subTest(text=text):
                got = e.eval(text)
                self.assertEqual((type(got), got), (type(want), want))

    def test_an_exception_becomes_an_eval_error_with_its_cause(self):
        import math
        e = calvix.Engine()
        e.define("floor", math.floor)
        e.define("text", lambda: "1")
        e.define("truth", lambda: True)
        cases = [("1 + floor(1e999)", 17, OverflowError, 4, 5), ("text()", 17, TypeError, 0, 4),
                 ("truth()", 17, TypeError, 0, 5), ("floor(1, 2)", 4, None, 7, 1)]
        for text, number, cause, offset, length in cases:
            with self.subTest(text=text):
                with self.assertRaises(calvix.EvalError) as cm:
                    e.eval(text)
                err = cm.exception
                self.assertEqual((err.number, err.offset, err.length), (number, offset, length))
                if cause:
                    self.assertIsInstance(err.__cause__, cause)
                    self.assertTrue(err.message.startswith(cause.__name__ + ":"), err.message)
                else:
                    self.assertIsNone(err.__cause__)
        # What is no Exception is not turned into one.
        def interrupted():
            raise KeyboardInterrupt
        e.define("stop", interrupted)
        self.assertRaises(KeyboardInterrupt, e.eval, "stop()")
        self.assertEqual(e.eval("floor(2.5)"), 2, "the engine goes on")

    def test_a_function_may_not_use_its_own_engine(self):
        e = calvix.Engine()
        other = calvix.Engine()
        e.define("again", lambda: e.eval("1"))
        e.define("elsewhere", lambda: other.eval("7/2"))
        with self.assertRaises(calvix.EvalError) as cm:
            e.eval("again()")
        self.assertIsInstance(cm.exception.__cause__, RuntimeError)
        self.assertEqual(e.eval("elsewhere() + 1"), 4)
        long_text = "elsewhere()" + " + 0" * 600
        self.assertEqual(e.eval(long_text), 3, "a call without the GIL takes it back")

    def test_refusals(self):
        e = calvix.Engine()
        e.vars["x"] = 1
        e.define("f", abs)
        cases = [("sin", abs, None, ValueError), ("x", abs, None, ValueError), ("f", abs, None, ValueError),
                 ("1f", abs, None, ValueError), ("\u00e9", abs, None, ValueError), ("g", 5, None, TypeError),
                 ("g", abs, 9, ValueError), ("g", abs, -2, ValueError), ("g", abs, True, TypeError),
                 ("g", max, None, TypeError), ("g", lambda *, k: k, None, TypeError), (5, abs, None, TypeError)]
        for name, fn, nargs, error in cases:
            with self.subTest(name=name, fn=fn, nargs=nargs):
                self.assertRaises(error, e.define, name, fn, nargs)
        self.assertRaises(ValueError, calvix._shared.define, "g", abs)
        with self.assertRaises(calvix.EvalError) as cm:
            e.eval("g(1)")
        self.assertEqual(cm.exception.number, 1, "nothing was defined")

    def test_functions_outlive_a_reset_and_keep_their_engine(self):
        import gc
        import weakref
        e = calvix.Engine()
        e.define("me", lambda: e.names - 6)  # a cycle: the engine holds the closure, the closure the engine
        e.eval("a = 1")
        e.reset()
        self.assertEqual(e.eval("me()"), 4)
        ref = weakref.ref(e)
        del e
        gc.collect()
        self.assertIsNone(ref(), "the cycle is collected")


class StrictNames(unittest.TestCase):
    def test_a_name_must_be_assigned_before_it_is_read(self):
        e = calvix.Engine(strict=True)
        self.assertTrue(e.strict)
        self.assertEqual(repr(e), "<calvix.Engine: 4 of 10 names, strict>")
        cases = [("rte * 100", 16, 0, 3), ("x = 1, x + y", 16, 11, 1), ("pi * 2", None, 0, 0), ("rate = 0.05", None, 0, 0),
                 ("rate * 100", None, 0, 0)]
        for text, number, offset, length in cases:
            with self.subTest(text=text):
                if number is None:
                    e.eval(text)
                    continue
                with self.assertRaises(calvix.EvalError) as cm:
                    e.eval(text)
                err = cm.exception
                self.assertEqual((err.number, err.message, err.offset, err.length),
                                 (number, "unknown variable", offset, length))
                self.assertIn("strict names", str(err))
        self.assertNotIn("rte", e.vars, "reading made nothing")
        e.vars["y"] = 2
        self.assertEqual(e.eval("x + y"), 3)
        self.assertFalse(calvix.Engine().strict)
        self.assertEqual(calvix.Engine().eval("rte"), 0, "off by default: the language's rule")


class Programs(unittest.TestCase):
    def test_running_gives_what_evaluating_gives(self):
        # Two engines in the same state, one evaluating each text, the
        # other running it compiled: everything seen must be the same.
        texts = ["1+2", "7/2", "7.0/2", "x = x + 1, x", "y", "2^30*2", "rnd(32767)", "1/0 + 5", "(1", "z = 3, 1 +",
                 "len(ab)", "ucase(k1)", "q = 1, w = 2, t = 3, u = 4, v = 5, s = 6", "x"]
        a, b = calvix.Engine(), calvix.Engine()
        for text in texts:
            with self.subTest(text=text):
                prog = b.compile(text)
                try:
                    want = ("value", a.eval(text))
                except calvix.EvalError as err:
                    want = ("error", err.number, err.offset, err.length)
                try:
                    got = ("value", prog())
                except calvix.EvalError as err:
                    got = ("error", err.number, err.offset, err.length)
                    self.assertIs(err.text, text)
                self.assertEqual(got, want)
                self.assertEqual([type(v) for v in got[1:]], [type(v) for v in want[1:]])
                self.assertEqual(dict(b.vars), dict(a.vars))

    def test_keywords_set_variables_first(self):
        e = calvix.Engine()
        prog = e.compile("x*x + 2*x + 1")
        cases = [({"x": 1.5}, 6.25), ({"x": 3}, 16), ({}, 16), ({"x": -2**31}, 1), ({"x": 0.5, "y": 7}, 2.25)]
        for kw, want in cases:
            with self.subTest(kw=kw):
                got = prog(**kw)
                self.assertEqual((type(got), got), (type(want), want))
        self.assertEqual((e.vars["x"], e.vars["y"]), (0.5, 7), "the variables keep what was set")
        self.assertEqual(list(e.vars)[4:], ["x", "y"])

    def test_refused_keywords_change_nothing(self):
        e = calvix.Engine()
        e.vars["x"] = 1
        prog = e.compile("x")
        cases = [({"x": True}, TypeError), ({"x": "1"}, TypeError), ({"x": 2**31}, OverflowError),
                 ({"x": 5, "y": None}, TypeError), ({"sin": 1}, ValueError), ({"\u00e9": 1}, ValueError)]
        for kw, error in cases:
            with self.subTest(kw=kw):
                self.assertRaises(error, prog, **kw)
                self.assertEqual(e.vars["x"], 1)
        self.assertRaises(TypeError, prog, 1)
        self.assertEqual(len(e.vars), 5)

    def test_a_full_table_and_strict_names(self):
        e = calvix.Engine(names=5)
        prog = e.compile("a + b")
        with self.assertRaises(calvix.EvalError) as cm:
            prog(a=1, b=2)
        self.assertEqual(cm.exception.number, 13)
        self.assertIn("Engine(names=N)", str(cm.exception))
        s = calvix.Engine(strict=True)
        prog = s.compile("rate * 100")
        with self.assertRaises(calvix.EvalError) as cm:
            prog()
        self.assertEqual(cm.exception.number, 16)
        self.assertEqual(prog(rate=0.5), 50.0, "a keyword assigns, as a text would")

    def test_after_a_reset(self):
        e = calvix.Engine()
        prog = e.compile("x * 2")
        self.assertEqual(prog(x=2), 4)
        e.reset()
        self.assertNotIn("x", e.vars)
        self.assertEqual(prog(), 0, "x is made again, as evaluating would")
        e.reset()
        self.assertEqual(prog(x=3), 6)
        self.assertEqual(list(e.vars)[4:], ["x"])

    def test_the_engine_lives_as_long_as_its_programs(self):
        import gc
        e = calvix.Engine()
        prog = e.compile("n = n + 1")
        del e
        gc.collect()
        self.assertEqual([prog(), prog()], [1, 2])
        self.assertEqual(prog.engine.vars["n"], 2)
        e = prog.engine
        e.close()
        self.assertRaises(ValueError, prog)
        self.assertRaises(ValueError, e.compile, "1")
        self.assertTrue(repr(prog).endswith(", its engine closed>"))

    def test_reprs_and_texts(self):
        e = calvix.Engine()
        long_text = "1 + " * 30 + "1"
        cases = [("x*x + 1", "<calvix.Program 'x*x + 1'>"), (b"1+2", "<calvix.Program b'1+2'>"),
                 (long_text, "<calvix.Program %r...>" % long_text[:57])]
        for text, want in cases:
            with self.subTest(text=text):
                prog = e.compile(text)
                self.assertEqual(repr(prog), want)
                self.assertIs(prog.text, text)
                self.assertIs(prog.engine, e)
        self.assertRaises(ValueError, e.compile, "1\0")
        self.assertRaises(TypeError, e.compile, 5)

    def test_functions_in_programs(self):
        import math
        e = calvix.Engine()
        e.define("floor", math.floor)
        prog = e.compile("floor(x) * 2")
        self.assertEqual(prog(x=2.5), 4)
        with self.assertRaises(calvix.EvalError) as cm:
            prog(x=float("inf"))
        self.assertIsInstance(cm.exception.__cause__, OverflowError)

    def test_programs_on_threads(self):
        # A long text runs without the GIL: each engine ends with its own
        # thread's work, all of it.
        text = "n = n + 1" + " + 0" * 600
        per, count = 200, 8
        engines = [calvix.Engine() for _ in range(count)]
        progs = [e.compile(text) for e in engines]

        def work(i):
            for _ in range(per):
                progs[i](k=i)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([(e.vars["n"], e.vars["k"]) for e in engines], [(per, i) for i in range(count)])


class ThreadsOnEngines(unittest.TestCase):
    def test_engines_of_their_own_keep_apart(self):
        # A long text is evaluated without the GIL: what each thread's
        # engine ends with must be its own thread's work, all of it.
        cases = [("short", "n = n + 1", 2000), ("long, without the GIL", "n = n + 1" + " + 0" * 600, 200)]
        for name, text, per in cases:
            with self.subTest(name):
                count = 8
                engines = [calvix.Engine() for _ in range(count)]
                for i, e in enumerate(engines):
                    e.vars["n"] = i * per

                def work(e):
                    for _ in range(per):
                        e.eval(text)

                threads = [threading.Thread(target=work, args=(e,)) for e in engines]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                self.assertEqual([e.vars["n"] for e in engines], [(i + 1) * per for i in range(count)])

    def test_one_engine_shared_by_threads_without_the_gil(self):
        e = calvix.Engine()
        e.vars["n"] = 0
        text = "n = n + 1" + " + 0" * 600
        in_threads(lambda: [e.eval(text) for _ in range(100)], 8)
        self.assertEqual(e.vars["n"], 800)

    def test_closing_waits_for_the_evaluation(self):
        # close() comes while another thread evaluates without the GIL: it
        # waits for that evaluation, and the next one finds the engine closed.
        e = calvix.Engine()
        e.vars["n"] = 0
        text = "n = n + 1" + " + 0" * 600
        failures = []

        def work():
            try:
                for _ in range(10**7):
                    e.eval(text)
            except ValueError as exc:
                failures.append(str(exc))

        t = threading.Thread(target=work)
        t.start()
        while e.vars["n"] < 100:
            pass
        e.close()
        t.join()
        self.assertEqual(failures, ["calvix: the engine is closed"])


if __name__ == "__main__":
    unittest.main()
