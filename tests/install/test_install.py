# SPDX-License-Identifier: MIT
"""`cmake --install` into a temporary prefix, then use Calvix from there as a
user would: a C client built with pkg-config and with find_package, the
tools, the Python module and the man pages.

ctest passes the build tree and the configured layout in the environment.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["CALVIX_BUILD_DIR"]
CMAKE = os.environ.get("CALVIX_CMAKE", "cmake")
CC = os.environ.get("CALVIX_CC", "cc")
LIBDIR = os.environ.get("CALVIX_LIBDIR", "lib")
PYDIR = os.environ.get("CALVIX_PYTHON_DIR", "")
VERSION = os.environ["CALVIX_VERSION"]
HAS_HOST = os.environ.get("CALVIX_HAS_HOST") == "1"
SYSTEM_PYTHON = os.environ.get("CALVIX_SYSTEM_PYTHON") or sys.executable
CONFIGURED_PREFIX = os.environ.get("CALVIX_CONFIGURED_PREFIX", "/usr/local")
HAS_STUDIO = os.environ.get("CALVIX_HAS_STUDIO") in ("1", "ON")
HAS_PYTHON = os.environ.get("CALVIX_HAS_PYTHON") == "1"
HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "client")

CLIENT_ARGS = ["x = 2*pi, x/2", "(1", "len(abc)"]
CLIENT_OUT = "3.14159274 -1 13\n0 0 2\n3 -1 8\n"


def run(cmd, env=None, cwd=None, check=True):
    full = dict(os.environ)
    # Nothing of the build tree may leak into what the installed files find.
    for k in ("CALVIX_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH", "PKG_CONFIG_PATH"):
        full.pop(k, None)
    full.update(env or {})
    r = subprocess.run(cmd, env=full, cwd=cwd, capture_output=True, text=True, timeout=600)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="calvix-install-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        run([CMAKE, "--install", BUILD, "--prefix", cls.prefix])
        cls.lib = os.path.join(cls.prefix, LIBDIR)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_layout(self):
        files = [
            ("include", "calvix.h"),
            ("include", "calvix.hpp"),
            ("bin", "calvix"),
            ("share", "man", "man1", "calvix.1"),
            ("share", "doc", "calvix", "language.md"),
            (LIBDIR, "pkgconfig", "calvix.pc"),
            (LIBDIR, "cmake", "calvix", "calvixConfig.cmake"),
            (LIBDIR, "cmake", "calvix", "calvixConfigVersion.cmake"),
            (LIBDIR, "cmake", "calvix", "calvixTargets.cmake"),
        ]
        if HAS_PYTHON:
            files += [(PYDIR, "calvix", f) for f in ("__init__.py", "__init__.pyi", "py.typed")]
        if HAS_HOST:
            files += [("bin", "calvix-host"), ("share", "man", "man1", "calvix-host.1")]
        if HAS_STUDIO:
            files += [("share", "calvix", "studio", f) for f in ("index.html", "studio.css", "studio.js", "help.html")]
        for parts in files:
            with self.subTest(file=os.path.join(*parts)):
                self.assertTrue(os.path.isfile(self.path(*parts)))

    def test_studio_serves_its_page_from_the_prefix(self):
        if not HAS_STUDIO:
            self.skipTest("calvix-host is built without the Studio")
        import http.client
        import urllib.parse
        p = subprocess.Popen([self.path("bin", "calvix-host"), "--serve", "0"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        try:
            u = urllib.parse.urlsplit(p.stdout.readline().decode().strip())
            c = http.client.HTTPConnection("127.0.0.1", u.port, timeout=30)
            for path in ("/?" + u.query, "/studio.js?" + u.query):
                c.request("GET", path)
                r = c.getresponse()
                self.assertEqual(r.status, 200, path)
                self.assertIn(b"Studio", r.read())
            c.close()
        finally:
            p.terminate()
            self.assertEqual(p.wait(timeout=30), 0)
            p.stdout.close()
            p.stderr.close()

    def test_library_names_and_soname(self):
        major = VERSION.split(".")[0]
        real = os.path.join(self.lib, "libcalvix.so." + VERSION)
        self.assertTrue(os.path.isfile(real) and not os.path.islink(real))
        self.assertEqual(os.readlink(os.path.join(self.lib, "libcalvix.so." + major)), "libcalvix.so." + VERSION)
        self.assertEqual(os.readlink(os.path.join(self.lib, "libcalvix.so")), "libcalvix.so." + major)
        dyn = run(["readelf", "-d", real]).stdout
        self.assertIn("Library soname: [libcalvix.so.%s]" % major, dyn)

    def test_installed_binaries_find_their_libraries(self):
        # Their RUNPATH must lead into the prefix, not back into the build.
        binaries = [os.path.join(self.lib, "libcalvix.so"), self.path("bin", "calvix")]
        if HAS_HOST:
            binaries.append(self.path("bin", "calvix-host"))
        for b in binaries:
            with self.subTest(binary=os.path.basename(b)):
                self.assertNotIn(os.path.realpath(BUILD), run(["readelf", "-d", b]).stdout)
                out = run(["ldd", b]).stdout
                self.assertNotIn("not found", out)

    def test_pkg_config_client(self):
        env = {"PKG_CONFIG_PATH": os.path.join(self.lib, "pkgconfig")}
        self.assertEqual(run(["pkg-config", "--modversion", "calvix"], env).stdout.strip(), VERSION)
        flags = run(["pkg-config", "--cflags", "--libs", "calvix"], env).stdout.split()
        self.assertTrue(any(f.startswith("-I") and os.path.normpath(f[2:]) == self.path("include") for f in flags),
                        flags)
        exe = os.path.join(self.tmp, "client-pc")
        run([CC, "-o", exe, os.path.join(CLIENT, "client.c")] + flags)
        out = run([exe] + CLIENT_ARGS, {"LD_LIBRARY_PATH": self.lib}).stdout
        self.assertEqual(out, CLIENT_OUT)

    def test_cmake_package_client(self):
        build = os.path.join(self.tmp, "client-cmake")
        run([CMAKE, "-S", CLIENT, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix, "-DCMAKE_C_COMPILER=" + CC])
        run([CMAKE, "--build", build])
        # No LD_LIBRARY_PATH: CMake links the imported library with a RUNPATH.
        out = run([os.path.join(build, "client")] + CLIENT_ARGS).stdout
        self.assertEqual(out, CLIENT_OUT)

    def test_cmake_package_refuses_another_major_version(self):
        src = os.path.join(self.tmp, "wants-v9")
        os.makedirs(src, exist_ok=True)
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.16)\nproject(v9 LANGUAGES NONE)\n"
                    "find_package(calvix 9 REQUIRED)\n")
        r = run([CMAKE, "-S", src, "-B", os.path.join(src, "b"), "-DCMAKE_PREFIX_PATH=" + self.prefix], check=False)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("calvix", r.stderr)

    def test_tool(self):
        tool = self.path("bin", "calvix")
        self.assertEqual(run([tool, "--version"]).stdout, "calvix %s\n" % VERSION)
        self.assertEqual(run([tool, "x = 2*pi, x/2", "7/2"]).stdout, "3.141592653589793\n3\n")

    def test_python_package_imports_from_the_prefix(self):
        # The engine is inside the package: nothing else of the prefix,
        # no library path, is needed.
        if not HAS_PYTHON:
            self.skipTest("the Python module is not built")
        code = "import calvix; print(calvix.expres('7.0/2'), calvix.eval('7/2'), calvix.__file__)"
        for how, cmd in [("as PYTHONPATH", [sys.executable, "-c", code]),
                         ("in the system's interpreter",
                          [SYSTEM_PYTHON, "-I", "-c", "import sys; sys.path.insert(0, sys.argv[1]); " + code,
                           self.path(PYDIR)])]:
            with self.subTest(how=how):
                out = run(cmd, {"PYTHONPATH": self.path(PYDIR), "LD_LIBRARY_PATH": "/nonexistent"}).stdout.split()
                self.assertEqual(out[:2], ["3.5", "3"])
                self.assertEqual(out[2], self.path(PYDIR, "calvix", "__init__.py"))

    def test_python_module_goes_where_the_system_interpreter_looks(self):
        if not HAS_PYTHON:
            self.skipTest("the Python module is not built")
        # Under the configured prefix, the folder the system's python3
        # reads its modules from, when it reads one there at all.
        code = "import sys, json; print(json.dumps(sys.path))"
        import json
        path = json.loads(run([SYSTEM_PYTHON, "-I", "-c", code]).stdout)
        under = [p for p in path if p.startswith(CONFIGURED_PREFIX.rstrip("/") + "/") and p.endswith("-packages")]
        if not under:
            self.skipTest("the system's python3 reads no modules under " + CONFIGURED_PREFIX)
        self.assertIn(os.path.join(CONFIGURED_PREFIX, PYDIR), under)

    def test_pkg_config_file_is_relocatable(self):
        moved = os.path.join(self.tmp, "moved")
        shutil.copytree(self.prefix, moved, symlinks=True)
        self.addCleanup(shutil.rmtree, moved, True)
        env = {"PKG_CONFIG_PATH": os.path.join(moved, LIBDIR, "pkgconfig")}
        for var, want in (("includedir", os.path.join(moved, "include")), ("libdir", os.path.join(moved, LIBDIR))):
            with self.subTest(var=var):
                got = run(["pkg-config", "--variable=" + var, "calvix"], env).stdout.strip()
                self.assertEqual(os.path.normpath(got), want)

    def test_readme_links_lead_to_installed_files(self):
        doc = self.path("share", "doc", "calvix")
        with open(os.path.join(doc, "README.md")) as f:
            text = f.read()
        links = re.findall(r"\]\(([^)#]+)\)", text) + re.findall(r'src="([^"]+)"', text)
        self.assertTrue(links)
        for link in links:
            if re.match(r"[a-z]+:", link):
                continue
            with self.subTest(link=link):
                self.assertTrue(os.path.isfile(os.path.join(doc, link)), link)

    def test_man_pages_render_cleanly(self):
        if not shutil.which("groff"):
            self.skipTest("groff is not installed")
        pages = ["calvix.1"] + (["calvix-host.1"] if HAS_HOST else [])
        for page in pages:
            with self.subTest(page=page):
                r = run(["groff", "-man", "-Tutf8", "-ww", "-z", self.path("share", "man", "man1", page)])
                self.assertEqual(r.stderr, "")


class Staged(unittest.TestCase):
    def test_destdir_stages_without_changing_the_prefix(self):
        # Packagers install into DESTDIR; the files must still name the
        # final prefix.
        with tempfile.TemporaryDirectory(prefix="calvix-stage-") as stage:
            run([CMAKE, "--install", BUILD, "--prefix", "/opt/calvix"], {"DESTDIR": stage})
            root = os.path.join(stage, "opt", "calvix")
            # pkg-config works the prefix out from where the file lies.
            pc = os.path.join(root, LIBDIR, "pkgconfig")
            with open(os.path.join(pc, "calvix.pc")) as f:
                self.assertIn("prefix=${pcfiledir}/", f.read())
            got = run(["pkg-config", "--variable=includedir", "calvix"], {"PKG_CONFIG_PATH": pc}).stdout.strip()
            self.assertEqual(os.path.normpath(got), os.path.join(root, "include"))
            if HAS_PYTHON:
                self.assertTrue(os.path.isfile(os.path.join(root, PYDIR, "calvix", "__init__.py")))
            self.assertTrue(os.path.isfile(os.path.join(root, "include", "calvix.h")))


if __name__ == "__main__":
    unittest.main()
