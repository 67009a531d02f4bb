# SPDX-License-Identifier: MIT
"""The Studio's design history, versions, variables and token file, asked of
calvix-host --serve without a browser."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from test_studio_server import HOST, Server


class Edits(unittest.TestCase):
    def setUp(self):
        self.srv = Server()

    def tearDown(self):
        self.srv.stop()

    def do(self, cmd, *args, **extra):
        body = {"cmd": cmd, "args": list(args), **extra}
        code, _, data = self.srv.request("POST", "/api/do", json.dumps(body))
        self.assertEqual(code, 200, data)
        return json.loads(data)

    def look(self):
        st = self.srv.state()
        ctls = {}
        for c in st["form"]["controls"] if st["form"] else []:
            p = self.srv.props(c["name"])
            ctls[c["name"]] = (c["x"], c["y"], c["w"], c["h"], p["StrInput"]["value"], p["Tag"]["value"])
        return st["forms"], st["form"] and (st["form"]["name"], st["form"]["width"], st["form"]["height"]), ctls

    def test_every_change_is_undone_and_redone_in_turn(self):
        changes = [
            ("place", "10", "20"),
            ("place", "50", "20"),
            ("move", "Calvix2", "70", "90"),
            ("size", "Calvix2", "40", "40"),  # the design environment keeps 28 x 28: nothing to undo
            ("set", "Calvix1", "StrInput", "k = 3"),
            ("set", "Calvix1", "Tag", "t \\ é"),
            ("set", "Calvix1", "Name", "Kay"),
            ("remove", "Calvix2"),
            ("formset", "Width", "200"),
            ("formset", "Name", "Main"),
            ("new", "60", "50"),
            ("place", "5", "5"),
            ("close",),
        ]
        seen = [self.look()]
        for c in changes:
            self.assertTrue(self.do(*c)["ok"], c)
            seen.append(self.look())
        undoable = [i for i in range(len(changes)) if seen[i] != seen[i + 1]]
        self.assertEqual(self.srv.state()["history"]["undo"], len(undoable))
        for i in reversed(undoable):
            r = self.do("undo")
            self.assertTrue(r["ok"], r)
            forms, _, ctls = self.look()
            # An undone close brings the form back last among the tabs.
            self.assertEqual((sorted(forms), ctls), (sorted(seen[i][0]), seen[i][2]), changes[i])
        r = self.do("undo")
        self.assertEqual((r["ok"], r["error"]), (False, "nothing to undo"))
        for i in undoable:
            self.assertTrue(self.do("redo")["ok"])
            forms, _, ctls = self.look()
            self.assertEqual((sorted(forms), ctls), (sorted(seen[i + 1][0]), seen[i + 1][2]), changes[i])

    def test_a_step_groups_requests(self):
        for x in (10, 40, 70):
            self.do("place", str(x), "10", step=7)
        self.do("place", "100", "10")
        self.assertEqual(len(self.srv.state()["form"]["controls"]), 4)
        self.do("undo")
        self.do("undo")
        self.assertEqual(self.srv.state()["form"]["controls"], [])

    def test_a_change_against_another_version_is_refused(self):
        v = self.srv.state()["form"]["version"]
        r = self.do("place", "10", "10", version=v)
        self.assertTrue(r["ok"])
        self.assertNotEqual(r["version"], v)
        cases = [
            ("move", "Calvix1", "30", "30"),
            ("remove", "Calvix1"),
            ("set", "Calvix1", "Tag", "x"),
            ("formset", "Width", "100"),
            ("close",),
        ]
        before = self.look()
        for c in cases:
            r = self.do(*c, version=v)
            self.assertEqual((r["ok"], r.get("stale")), (False, True), c)
        self.assertEqual(self.look(), before)
        # Reading carries no version and is never refused.
        self.assertTrue(self.do("vars", version=v)["ok"])
        for bad in ("7", -1, 1.5):
            code, _, _ = self.srv.request("POST", "/api/do", json.dumps({"cmd": "move", "args": ["Calvix1", "1", "1"], "version": bad}))
            self.assertEqual(code, 400, bad)

    def test_the_form_name_is_a_name(self):
        for name in ("", "9lives", "a b", "x\n   Begin Calvix Evil", "Form1\r", "é", "a" * 65):
            r = self.do("formset", "Name", name)
            self.assertFalse(r["ok"], name)
        self.assertEqual(self.srv.state()["forms"], ["Form1"])
        self.assertFalse(self.do("formset", "Colour", "1")["ok"])

    def test_the_variables_and_reset(self):
        self.do("eval", "a = 1, b = 2.5")
        r = self.do("vars")
        self.assertEqual([(v["name"], v["type"], v["value"], v["constant"]) for v in r["vars"]][3:],
                         [("e", "Double", "2.718281828459045", True), ("a", "Integer", "1", False), ("b", "Double", "2.5", False)])
        self.assertEqual(r["max"], 10)
        stamp = json.loads(self.srv.request("GET", "/api/state")[2])["stamp"]
        self.do("vars")
        self.assertEqual(json.loads(self.srv.request("GET", "/api/state")[2])["stamp"], stamp, "reading changed the stamp")
        self.assertTrue(self.do("reset")["ok"])
        self.assertEqual([v["name"] for v in self.do("vars")["vars"]], ["pi", "PI", "Pi", "e"])


class TokenFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="studio-token-")
        self.path = os.path.join(self.dir, "token")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def refused(self, why):
        p = subprocess.run([HOST, "--serve", "0", "--token-file", self.path], capture_output=True, timeout=30)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn(why, p.stderr.decode())

    def test_made_private_then_kept(self):
        a = Server("--token-file", self.path)
        a.stop()
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)
        b = Server("--token-file", self.path)
        b.stop()
        self.assertEqual(a.token, b.token)
        with open(self.path) as f:
            self.assertEqual(f.read().split("\n")[0], a.token)

    def test_what_is_refused(self):
        good = "0123456789abcdef" * 2 + "\n" + "fedcba9876543210" * 2 + "\n"
        cases = [
            # contents, mode, what calvix-host says
            (good, 0o644, "may be read or written by others"),
            (good, 0o620, "may be read or written by others"),
            ("short\nshort\n", 0o600, "does not hold two tokens"),
            (good.upper(), 0o600, "does not hold two tokens"),
            ("", 0o600, "does not hold two tokens"),
        ]
        for text, mode, why in cases:
            with open(self.path, "w") as f:
                f.write(text)
            os.chmod(self.path, mode)
            self.refused(why)
            os.unlink(self.path)
        # A link put in its place is not followed, nor is a folder read.
        os.symlink("/etc/passwd", self.path)
        self.refused("cannot read the token file")
        os.unlink(self.path)
        os.mkdir(self.path)
        self.refused("not a regular file")
        p = subprocess.run([HOST, "--token-file", self.path], capture_output=True, timeout=30, input=b"")
        self.assertEqual(p.returncode, 2)


if __name__ == "__main__":
    unittest.main()
