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

The functions call libcalvix.so through ctypes; nothing is compiled.
The library is found, in this order, from:

1. the environment variable CALVIX_LIBRARY (the path of the library file);
2. the library that was installed together with this module;
3. the system's library search (ldconfig, LD_LIBRARY_PATH).

Texts may be str (encoded as UTF-8) or bytes; an error's offset counts
bytes. Variables persist in their engine from one call to the next.
"""

import collections.abc
import ctypes
import ctypes.util
import os
import sys
import threading

__all__ = ["expres", "chkexpr", "matstrlen", "load", "LibraryNotFound",
           "Engine", "EvalError", "eval", "vars"]

# The library version this module is written for (calvix.h's).
__version__ = "1.1.0"

# Rewritten by `cmake --install` to the library installed beside this module.
_INSTALLED = None

if os.name == "nt":
    _SYSTEM_NAMES = ["calvix.dll"]
elif sys.platform == "darwin":
    _SYSTEM_NAMES = ["libcalvix.1.dylib", "libcalvix.dylib"]
else:
    # The versioned name first: the bare .so is only there with the
    # development files.
    _SYSTEM_NAMES = ["libcalvix.so.1", "libcalvix.so"]


class LibraryNotFound(OSError):
    """libcalvix could not be found or loaded."""


# A ctypes call releases the GIL, so threads may call at once; the library
# serialises its entry points itself. This lock only makes the load happen
# once.
_lock = threading.Lock()
_lib = None


class _Result(ctypes.Structure):
    # calvix_result of calvix.h, field for field.
    _fields_ = [("type", ctypes.c_int), ("ival", ctypes.c_int32), ("dval", ctypes.c_double),
                ("error", ctypes.c_int), ("message", ctypes.c_char_p),
                ("offset", ctypes.c_size_t), ("length", ctypes.c_size_t)]


class _Options(ctypes.Structure):
    _fields_ = [("names", ctypes.c_int)]


_INT, _DOUBLE = 1, 2
_EARG, _ENAME, _ENOVAR, _ESIZE, _ENOMEM = -1, -2, -3, -4, -5
_NAME_MAX = 127
_NAMES_MIN, _NAMES_MAX = 4, 4096  # CALVIX_NAMES_MIN and CALVIX_NAMES_MAX of calvix.h

_P = ctypes.c_void_p
_R = ctypes.POINTER(_Result)
_API = {
    "calvix_version": (ctypes.c_int, []),
    "calvix_message": (ctypes.c_char_p, [ctypes.c_int]),
    "calvix_new": (ctypes.c_int, [ctypes.POINTER(_Options), ctypes.POINTER(_P)]),
    "calvix_free": (None, [_P]),
    "calvix_evaln": (ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_size_t, _R]),
    "calvix_setint": (ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_int32]),
    "calvix_setdouble": (ctypes.c_int, [_P, ctypes.c_char_p, ctypes.c_double]),
    "calvix_get": (ctypes.c_int, [_P, ctypes.c_char_p, _R]),
    "calvix_count": (ctypes.c_int, [_P]),
    "calvix_slot": (ctypes.c_int, [_P, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, _R]),
    "calvix_reset": (ctypes.c_int, [_P]),
}


def _open(path):
    # 32-bit Windows builds export the functions as __stdcall.
    if os.name == "nt" and ctypes.sizeof(ctypes.c_void_p) == 4:
        lib = ctypes.WinDLL(path)
    else:
        lib = ctypes.CDLL(path)
    lib.EXPRES.argtypes = [ctypes.c_char_p]
    lib.EXPRES.restype = ctypes.c_float
    lib.CHKEXPR.argtypes = [ctypes.c_char_p]
    lib.CHKEXPR.restype = ctypes.c_short
    lib.MATSTRLEN.argtypes = [ctypes.c_char_p]
    lib.MATSTRLEN.restype = ctypes.c_ushort
    # A library from before the calvix_ functions still serves expres,
    # chkexpr and matstrlen; Engine and eval then say what is missing.
    lib.calvix_api = True
    for name, (restype, argtypes) in _API.items():
        try:
            fn = getattr(lib, name)
        except AttributeError:
            lib.calvix_api = False
            break
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


def load(path=None):
    """Load the library now, from path if given, and return its file name.

    Without a path the search described in the module's help is used. A
    library already loaded is kept unless a path is given.
    """
    global _lib
    with _lock:
        if path is None and _lib is not None:
            return _lib._name
        if path is not None:
            candidates = [("the given path", os.fspath(path))]
        else:
            candidates = _candidates()
        tried = []
        for origin, name in candidates:
            try:
                lib = _open(name)
            except OSError as exc:
                tried.append("%s (%s): %s" % (name, origin, exc))
                # An explicit choice that does not work is an error in its
                # own right; quietly taking some other library would hide it.
                if origin in ("the given path", "CALVIX_LIBRARY"):
                    break
                continue
            except AttributeError as exc:
                tried.append("%s (%s): not a Calvix library: %s" % (name, origin, exc))
                break
            _lib = lib
            return lib._name
        raise LibraryNotFound(
            "cannot load the Calvix library (libcalvix); tried:\n  "
            + "\n  ".join(tried)
            + "\nSet CALVIX_LIBRARY to the path of libcalvix.so, "
            "or install Calvix (cmake --install)."
        )


def _candidates():
    env = os.environ.get("CALVIX_LIBRARY")
    if env:
        return [("CALVIX_LIBRARY", env)]
    found = []
    if _INSTALLED:
        found.append(("installed with this module", _INSTALLED))
    for name in _SYSTEM_NAMES:
        found.append(("the system's library search", name))
    found_name = ctypes.util.find_library("calvix")
    if found_name and found_name not in _SYSTEM_NAMES:
        found.append(("the system's library search", found_name))
    return found


def _text(text):
    if isinstance(text, str):
        data = text.encode("utf-8")
    elif isinstance(text, (bytes, bytearray, memoryview)):
        data = bytes(text)
    else:
        raise TypeError("calvix: text must be str or bytes, not %s" % type(text).__name__)
    # The library reads up to the first zero byte; what follows would be
    # dropped without a word.
    if b"\0" in data:
        raise ValueError("calvix: text contains a zero byte")
    return data


def _call(fn, text):
    data = _text(text)
    if _lib is None:
        load()
    return getattr(_lib, fn)(data)


def expres(text):
    """The value of the expression as a float (single precision, like the
    library's result); 0.0 when it is no valid expression."""
    return _call("EXPRES", text)


def chkexpr(text):
    """True when the text is a valid numeric expression. The text is
    evaluated in full, with its assignments, just as by expres."""
    return _call("CHKEXPR", text) != 0


def matstrlen(text):
    """The length of the text in bytes (UTF-8 bytes for a str), modulo
    65536."""
    return _call("MATSTRLEN", text)


def _api():
    if _lib is None:
        load()
    if not _lib.calvix_api:
        raise LibraryNotFound("%s has no calvix_ functions (it is older than Calvix 1.1)" % _lib._name)
    return _lib


class EvalError(Exception):
    """A text that did not evaluate, or a variable that did not fit.

    number is the language's error (1 to 15), message its text, offset and
    length the bytes (0-based, of the UTF-8 text for a str) of the token at
    which the evaluation stopped, text the text as given.
    """

    def __init__(self, number, message, offset=0, length=0, text=None):
        super().__init__(number, message, offset, length, text)
        self.number, self.message, self.offset, self.length, self.text = number, message, offset, length, text

    def __str__(self):
        where = " at offset %d" % self.offset if self.text is not None else ""
        return "error %d: %s%s" % (self.number, self.message, where)


def _value(r):
    return r.ival if r.type == _INT else r.dval


def _name(name):
    """A name as the library's bytes; ValueError for one no variable can
    have."""
    if isinstance(name, str):
        data = name.encode("ascii") if name.isascii() else b"\0"
    elif isinstance(name, (bytes, bytearray, memoryview)):
        data = bytes(name)
    else:
        raise TypeError("calvix: a variable's name must be str or bytes, not %s" % type(name).__name__)
    if b"\0" in data:
        raise ValueError("calvix: %r is not a name the language reads as a variable" % (name,))
    return data


class _Vars(collections.abc.MutableMapping):
    """The variables of an engine as a mapping: names in the order they
    were made, the constants pi, PI, Pi and e first."""

    def __init__(self, engine):
        self._engine = engine

    def __getitem__(self, name):
        try:
            key = _name(name)
        except ValueError:
            raise KeyError(name) from None
        r = _Result()
        if self._engine._call("calvix_get", key, ctypes.byref(r)):
            raise KeyError(name)
        return _value(r)

    def __setitem__(self, name, value):
        key = _name(name)
        if isinstance(value, int):
            if not -2**31 <= value < 2**31:
                raise OverflowError("calvix: %d does not fit in a 32-bit integer" % value)
            code = self._engine._call("calvix_setint", key, value)
        elif isinstance(value, float):
            code = self._engine._call("calvix_setdouble", key, value)
        else:
            raise TypeError("calvix: a variable holds an int or a float, not %s" % type(value).__name__)
        if code == _ENAME:
            raise ValueError("calvix: %r is not a name the language reads as a variable" % (name,))
        if code:
            raise EvalError(code, _lib.calvix_message(code).decode())

    def __delitem__(self, name):
        raise TypeError("calvix: a variable cannot be removed; reset() clears them all")

    def __contains__(self, name):
        try:
            self[name]
        except (KeyError, TypeError):
            return False
        return True

    def __len__(self):
        return self._engine._call("calvix_count")

    def __iter__(self):
        buf = ctypes.create_string_buffer(_NAME_MAX + 1)
        r = _Result()
        i = 0
        while self._engine._call("calvix_slot", i, buf, len(buf), ctypes.byref(r)) == 0:
            yield buf.value.decode("latin-1")
            i += 1

    def __repr__(self):
        return "{%s}" % ", ".join("%r: %r" % kv for kv in self.items())


class Engine:
    """An engine of its own: variables and a random generator that no other
    engine sees. names is how many names its table holds, the four
    constants among them (4 to 4096; the language's 10 by default).

    One thread at a time evaluates on an engine; this object takes a lock
    of its own around each call, so threads may share it safely.
    """

    def __init__(self, names=10):
        lib = _api()
        if not isinstance(names, int) or isinstance(names, bool):
            raise TypeError("calvix: names must be an int")
        handle = ctypes.c_void_p()
        code = lib.calvix_new(ctypes.byref(_Options(names)), ctypes.byref(handle)) if _NAMES_MIN <= names <= _NAMES_MAX else _ESIZE
        if code == _ESIZE:
            raise ValueError("calvix: an engine holds %d to %d names, not %d" % (_NAMES_MIN, _NAMES_MAX, names))
        if code == _ENOMEM:
            raise MemoryError("calvix: no memory for an engine of %d names" % names)
        self._handle = handle
        self._lock = threading.Lock()
        self.vars = _Vars(self)

    def _call(self, fn, *args):
        with self._lock:
            if self._handle is None:
                raise ValueError("calvix: the engine is closed")
            return getattr(_lib, fn)(self._handle, *args)

    def eval(self, text):
        """The value of the text, an int or a float exactly as the engine
        computed it; raises EvalError when it fails."""
        data = _text(text)
        r = _Result()
        if self._call("calvix_evaln", data, len(data), ctypes.byref(r)):
            raise EvalError(r.error, r.message.decode(), r.offset, r.length, text)
        return _value(r)

    def reset(self):
        """Back to the state at load: the constants, no other names, the
        random sequence from its start."""
        self._call("calvix_reset")

    def close(self):
        """Free the engine now rather than when it is collected."""
        with self._lock:
            if self._handle is not None and _lib is not None:
                _lib.calvix_free(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()


class _SharedEngine(Engine):
    # The process-wide engine: a null handle, never freed; the library's
    # own lock serialises its calls.
    def __init__(self):
        self._handle = None
        self.vars = _Vars(self)

    def _call(self, fn, *args):
        return getattr(_api(), fn)(None, *args)

    def close(self):
        pass

    def __del__(self):
        pass


_shared = _SharedEngine()

vars = _shared.vars


def eval(text):
    """The value of the text on the process-wide engine (the one expres
    uses), an int or a float; raises EvalError when it fails."""
    return _shared.eval(text)
