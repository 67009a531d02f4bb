#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Python package's cost per call, beside CPython's own eval and the
peers Debian packages (numexpr, simpleeval, asteval), in one run; then
threads on engines of their own against one thread. Prints markdown tables
(docs/performance.md has one run). bench/run calls it.

    pybench.py [--smoke] [--old DIR]

--old DIR: a folder holding the ctypes module of Calvix 1.1 (calvix.py),
run against CALVIX_LIBRARY as a row of its own. --smoke: every cell once,
briefly; the figures mean nothing.
"""

import argparse
import importlib.util
import math
import statistics
import sys
import threading
import time
import timeit

import calvix

FORMULAS = [
    ("f1", "1+2", {}),
    ("p1", "x*x + 2*x + 1", {"x": 1.5}),
    ("p2", "(x+1)*(y-2)/(x*y+3)", {"x": 1.5, "y": 2.5}),
    ("p3", "sin(x)*cos(y) + sqrt(x*x + y*y)", {"x": 1.5, "y": 2.5}),
]
MATH = {"sin": math.sin, "cos": math.cos, "sqrt": math.sqrt}


def percall(call, smoke):
    """Median seconds per call over repeats of about 0.2 s each. call is a
    statement and its namespace, so that nothing but the call is timed
    (and timeit's loop, about 10 ns)."""
    stmt, names = call
    t = timeit.Timer(stmt, globals=names)
    if smoke:
        return t.timeit(100) / 100
    number, _ = t.autorange()
    return statistics.median(t.repeat(repeat=7, number=2 * number)) / (2 * number)


def once(call):
    stmt, names = call
    return eval(stmt, names)


def ns(s):
    if s is None:
        return "-"
    v = s * 1e9
    return "%.0f" % v if v >= 100 else "%.1f" % v


def ratio(a, b):
    if a is None or b is None:
        return "-"
    return "%.2f" % (a / b) if a / b < 10 else "%.0f" % (a / b)


def peers():
    """name -> maker(text, vars) of a call (statement, namespace)."""
    found = {"Python eval": lambda text, v: ("eval(code, ns)", {"code": compile(text, "<f>", "eval"),
                                                               "ns": dict(MATH, **v)})}
    try:
        import numexpr
        numexpr.set_num_threads(1)
        found["numexpr"] = lambda text, v: ("evaluate(t, local_dict=v)",
                                            {"evaluate": numexpr.evaluate, "t": text, "v": v})
    except ImportError:
        pass
    try:
        import simpleeval
        found["simpleeval"] = lambda text, v: ("s.eval(t)", {"s": simpleeval.SimpleEval(names=dict(v), functions=MATH),
                                                             "t": text})
    except ImportError:
        pass
    try:
        import asteval

        def interp(v):
            a = asteval.Interpreter(minimal=True, use_numpy=False)
            a.symtable.update(MATH)
            a.symtable.update(v)
            return a

        found["asteval"] = lambda text, v: ("a.eval(t)", {"a": interp(v), "t": text})

        def parsed(text, v):
            a = interp(v)
            return ("a.run(node)", {"a": a, "node": a.parse(text)})

        found["asteval parsed"] = parsed
    except ImportError:
        pass
    return found


def oldmodule(folder):
    found = importlib.util.spec_from_file_location("calvix_ctypes", folder + "/calvix.py")
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def calvixcalls(text, v, old):
    """The ways to run a text on an engine: label -> call."""
    e = calvix.Engine()
    for k, x in v.items():
        e.vars[k] = x
    calls = {"Engine.eval": ("e.eval(t)", {"e": e, "t": text})}
    if hasattr(e, "compile"):
        prog = e.compile(text)
        calls["prog()"] = ("prog()", {"prog": prog})
        if v:
            # Spelled out as a caller writes it: the keywords are then
            # constants of the calling code, not a dict made per call.
            args = ", ".join("%s=%r" % kv for kv in v.items())
            calls["prog(%s)" % args] = ("prog(%s)" % args, {"prog": prog})
    if old is not None:
        oe = old.Engine()
        for k, x in v.items():
            oe.vars[k] = x
        calls["ctypes 1.1"] = ("e.eval(t)", {"e": oe, "t": text})
    return calls


def table(smoke, old):
    found = peers()
    print("Python %s, calvix %s: median ns per call (timeit's loop, about 10 ns, included); "
          "the peers' columns are their time over Engine.eval's." % (sys.version.split()[0], calvix.__version__))
    print()
    head = ["Engine.eval", "prog()", "prog(vars)"] + (["ctypes 1.1"] if old else []) + list(found)
    print("| text | " + " | ".join(head) + " |")
    print("|---|" + "--:|" * len(head))
    for name, text, v in FORMULAS:
        calls = calvixcalls(text, v, old)
        want = once(calls["Engine.eval"])
        got = {}
        for k, call in list(calls.items()) + [(p, make(text, v)) for p, make in found.items()]:
            have = once(call)
            if not math.isclose(float(have), float(want), rel_tol=1e-12):
                raise SystemExit("pybench: %s gives %r for %s, Engine.eval %r" % (k, have, text, want))
            got[k.split("(")[0] + "(vars)" if k.startswith("prog(") and k != "prog()" else k] = percall(call, smoke)
        base = got["Engine.eval"]
        cells = [ns(got.get(k)) for k in head[:3]]
        cells += ["%s (%s)" % (ns(got.get(k)), ratio(got.get(k), base)) for k in head[3:]]
        print("| %s `%s` | %s |" % (name, text, " | ".join(cells)))
    print()


def throughput(n, text, per, shared):
    engines = [calvix._shared if shared else calvix.Engine() for _ in range(n)]
    for e in engines:
        e.vars["x"], e.vars["y"] = 1.5, 2.5
    go = threading.Barrier(n + 1)

    def work(e):
        f = e.eval
        go.wait()
        for _ in range(per):
            f(text)

    ts = [threading.Thread(target=work, args=(e,)) for e in engines]
    for t in ts:
        t.start()
    go.wait()
    t0 = time.perf_counter()
    for t in ts:
        t.join()
    return n * per / (time.perf_counter() - t0)


def threads(smoke):
    # The term repeated: a short text keeps the GIL, a long one (2048 bytes
    # or more) is evaluated without it.
    term = "sin(x)*cos(y) + sqrt(x*x + y*y)"
    texts = [" + ".join([term] * k) for k in (12, 300)]
    print("Threads evaluating `%s` repeated, on engines of their own and on the process-wide one: "
          "evaluations per second, and against one thread." % term)
    print()
    print("| text | threads | own engines | speed-up | process-wide | speed-up |")
    print("|---|--:|--:|--:|--:|--:|")
    for text in texts:
        per = 50 if smoke else max(400, 4000000 // len(text))
        base = {}
        for n in [1, 2, 4, 8]:
            row = []
            for shared in (False, True):
                rate = throughput(n, text, per, shared)
                base.setdefault(shared, rate)
                row += ["%.0f" % rate, "%.2f" % (rate / base[shared])]
            print("| %d bytes | %d | %s |" % (len(text), n, " | ".join(row)))
    print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--old")
    args = ap.parse_args()
    old = oldmodule(args.old) if args.old else None
    table(args.smoke, old)
    threads(args.smoke)


if __name__ == "__main__":
    main()
