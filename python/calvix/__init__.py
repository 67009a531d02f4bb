# SPDX-License-Identifier: MIT
"""Calvix from Python: evaluate arithmetic formulas given as text.

    >>> import calvix
    >>> calvix.eval("x = 2*pi, x/2")
    3.141592653589793
    >>> calvix.eval("7/2"), calvix.eval("16777217")
    (3, 16777217.0)
    >>> e = calvix.Engine()
    >>> e.vars["r"] = 2
    >>> e.eval("pi * r^2")
    12.566370614359172
    >>> try:
    ...     e.eval("r +* 2")
    ... except calvix.EvalError as err:
    ...     print(err.number, err.message, err.offset)
    5 syntax error 3

An Engine has variables and a random generator of its own; calvix.eval and
calvix.vars use the process-wide engine, the one that expres, chkexpr and
matstrlen (the library's float and validity answers) use too:

    >>> calvix.expres("x/2")
    3.1415927410125732
    >>> calvix.chkexpr("1 +")
    False
    >>> calvix.matstrlen("abc")
    3

The engine is compiled into the module: it needs no libcalvix.so. Its
process-wide engine is the module's own, not the one of a libcalvix.so
that the same process may load.

Texts may be str (encoded as UTF-8) or bytes; an error's offset counts
bytes. Variables persist in their engine from one call to the next.
"""

import inspect

from calvix._calvix import Engine, EvalError, Program, Vars, __version__, _shared, chkexpr, eval, expres, matstrlen, vars

# Not eval and vars: `from calvix import *` must leave the builtins alone.
__all__ = ["expres", "chkexpr", "matstrlen", "Engine", "EvalError", "Program", "Vars"]


def _arity(fn):
    """How many arguments Engine.define has the engine pass fn: the
    positional parameters it requires, or -1 (any number) when it takes
    *args."""
    try:
        sig = inspect.signature(fn)
    except (TypeError, ValueError):
        raise TypeError("calvix: cannot tell how many arguments %r takes; give nargs=" % (fn,)) from None
    count = 0
    for p in sig.parameters.values():
        if p.kind == p.VAR_POSITIONAL:
            return -1
        if p.default is not p.empty or p.kind == p.VAR_KEYWORD:
            continue
        if p.kind == p.KEYWORD_ONLY:
            raise TypeError("calvix: %r requires the keyword %r, which a text cannot give" % (fn, p.name))
        count += 1
    return count
