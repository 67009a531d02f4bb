"""Calvix from Python: evaluate arithmetic formulas given as text.

    >>> import calvix
    >>> calvix.expres("x = 2*pi, x/2")
    3.1415927410125732
    >>> calvix.chkexpr("1 +")
    False
    >>> calvix.matstrlen("abc")
    3

The three functions call libcalvix.so through ctypes; nothing is compiled.
The library is found, in this order, from:

1. the environment variable CALVIX_LIBRARY (the path of the library file);
2. the library that was installed together with this module;
3. the system's library search (ldconfig, LD_LIBRARY_PATH).

Texts may be str (encoded as UTF-8) or bytes. All calls share the one engine
of the process, so a variable assigned in one call is seen by the next.
"""

import ctypes
import ctypes.util
import os
import sys
import threading

__all__ = ["expres", "chkexpr", "matstrlen", "load", "LibraryNotFound"]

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
