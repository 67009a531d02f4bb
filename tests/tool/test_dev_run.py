# SPDX-License-Identifier: MIT
"""./dev run builds every tool, so that the README's examples of each work
right after the quick start. It builds into a scratch tree of its own."""
import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.environ["CALVIX_TOP"]


class DevRun(unittest.TestCase):
    def test_builds_every_tool(self):
        build = tempfile.mkdtemp(prefix="calvix-devrun-")
        self.addCleanup(shutil.rmtree, build, True)
        env = dict(os.environ, CALVIX_BUILD_DIR=build, CALVIX_JOBS=os.environ.get("CALVIX_JOBS", "4"))
        p = subprocess.run([os.path.join(TOP, "dev"), "run", "x = 2*pi, x/2"], env=env, capture_output=True,
                           text=True, timeout=1800)
        self.assertEqual((p.returncode, p.stdout), (0, "3.141592653589793\n"), p.stderr)
        host = os.path.join(build, "bin", "calvix-host")
        self.assertTrue(os.access(host, os.X_OK), os.listdir(os.path.join(build, "bin")))
        r = subprocess.run([host], input="expres 1+1\n", capture_output=True, text=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout), (0, 'EXPRES "1+1" = 2.0\n'), r.stderr)


if __name__ == "__main__":
    unittest.main()
