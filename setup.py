# SPDX-License-Identifier: MIT
"""Builds the calvix wheel: the package in python/calvix and its extension
module, compiled from the engine's and the library's own sources (the lists
CMake builds them from), so the wheel needs no libcalvix.so. Offline, with
the interpreter's own setuptools and wheel:

    pip install --no-build-isolation --no-index .
    pip wheel --no-build-isolation --no-index --wheel-dir dist .
"""

import os
import re

from setuptools import Extension, setup

TOP = os.path.dirname(os.path.abspath(__file__))


def read(path):
    with open(os.path.join(TOP, path), encoding="utf-8") as f:
        return f.read()


def sources(cmakelists, target):
    """The sources of a static library as cmakelists lists them."""
    m = re.search(r"add_library\(%s STATIC\s+([^)]*)\)" % target, read(cmakelists))
    if not m:
        raise SystemExit("setup.py: %s no longer lists %s's sources as add_library(%s STATIC ...)"
                         % (cmakelists, target, target))
    folder = os.path.dirname(cmakelists)
    return [os.path.join(folder, f) for f in m.group(1).split()]


def version():
    m = re.search(r"project\(calvix VERSION (\d+\.\d+\.\d+)", read("CMakeLists.txt"))
    if not m:
        raise SystemExit("setup.py: CMakeLists.txt's project() gives no version")
    return m.group(1)


ext = sorted(os.path.join("python", "ext", f) for f in os.listdir(os.path.join(TOP, "python", "ext"))
             if f.endswith(".cpp"))

setup(
    version=version(),
    package_dir={"": "python"},
    packages=["calvix"],
    package_data={"calvix": ["py.typed", "__init__.pyi"]},
    ext_modules=[Extension(
        "calvix._calvix",
        sources=ext + sources("engine/CMakeLists.txt", "calvix_engine") + sources("lib/CMakeLists.txt", "calvix_api"),
        include_dirs=["include", "engine", "lib", "python/ext"],
        depends=[os.path.join(d, f) for d in ("include", "engine", "lib", "python/ext")
                 for f in os.listdir(os.path.join(TOP, d)) if f.endswith(".h")],
        language="c++",
        extra_compile_args=["-std=c++20", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-g0"],
        extra_link_args=["-Wl,--version-script=python/ext/calvixpy.map", "-s"],
    )],
    # Out of the way of CMake's build/ and of the package's folder.
    options={"build": {"build_base": "build-wheel"}, "egg_info": {"egg_base": "build-wheel"},
             "build_ext": {"parallel": int(os.environ.get("CALVIX_JOBS", "8"))}},
)
