# SPDX-License-Identifier: MIT
"""calvix-host --serve without a browser: who is refused, what a malformed
request gets, the limits, and texts reaching the host byte for byte."""
import http.client
import json
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse

HOST = os.environ["CALVIX_HOST"]


class Server:
    def __init__(self, *args):
        self.tmp = tempfile.mkdtemp(prefix="studio-test-")
        env = dict(os.environ, TMPDIR=self.tmp)
        self.proc = subprocess.Popen([HOST, "--serve", "0", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.url = self.proc.stdout.readline().decode().strip()
        u = urllib.parse.urlsplit(self.url)
        self.port = u.port
        self.token = urllib.parse.parse_qs(u.query)["token"][0]

    def request(self, method, path, body=None, headers=None, token=True, host=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        h = {"Host": host or f"127.0.0.1:{self.port}"}
        if token:
            h["X-Calvix-Token"] = self.token
        h.update(headers or {})
        c.request(method, path, body=body, headers=h)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, r.getheader("Content-Type", ""), data

    def do(self, cmd, *args, status=200):
        code, _, data = self.request("POST", "/api/do", json.dumps({"cmd": cmd, "args": list(args)}))
        assert code == status, (code, data)
        return json.loads(data)

    def state(self):
        j = json.loads(self.request("GET", "/api/state")[2])
        del j["stamp"]  # changes with every action, refused or not
        return j

    def props(self, ctl):
        j = json.loads(self.request("GET", "/api/props?ctl=" + urllib.parse.quote(ctl))[2])
        return {p["name"]: p for p in j["props"]}

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        code = self.proc.wait(timeout=30)
        err = self.proc.stderr.read().decode()
        self.proc.stdout.close()
        self.proc.stderr.close()
        left = os.listdir(self.tmp)
        shutil.rmtree(self.tmp)
        return code, err, left


class Studio(unittest.TestCase):
    def setUp(self):
        self.s = Server()

    def tearDown(self):
        if self.s.proc.poll() is None:
            # Whatever the test sent, the server ends cleanly and leaves nothing.
            code, err, left = self.s.stop()
            self.assertEqual(code, 0, err)
            self.assertEqual(left, [])

    def test_the_first_line_is_the_address_with_a_token(self):
        self.assertRegex(self.s.url, r"^http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32}$")

    def test_strangers_are_refused_before_anything_runs(self):
        s = self.s
        p = s.port
        cases = [
            # method, path, send the token, Host, status
            ("GET", "/", False, None, 403),
            ("GET", "/studio.js", False, None, 403),
            ("GET", "/api/state", False, None, 403),
            ("GET", "/api/state?token=" + "0" * 32, False, None, 403),
            ("GET", "/api/state?token=" + s.token[:-1], False, None, 403),
            ("GET", "/api/state?token=" + s.token, False, None, 200),
            ("GET", "/api/state", True, None, 200),
            ("GET", "/api/state", True, f"localhost:{p}", 200),
            ("GET", "/api/state", True, "evil.example", 403),
            ("GET", "/api/state", True, f"evil.example:{p}", 403),
            ("GET", "/api/state", True, f"127.0.0.1:{p + 1}", 403),
            ("GET", "/api/state", True, f"127.0.0.1.evil.example:{p}", 403),
            ("POST", "/api/do", False, None, 403),
            ("GET", "/api/save", False, None, 403),
        ]
        for method, path, token, host, want in cases:
            body = json.dumps({"cmd": "place", "args": [1, 1]}) if method == "POST" else None
            code, _, _ = s.request(method, path, body, token=token, host=host)
            self.assertEqual(code, want, (method, path, token, host))
        # The refused POST placed nothing.
        self.assertEqual(s.state()["form"]["controls"], [])

    def test_the_page_carries_the_token_for_its_own_files(self):
        code, _, page = self.s.request("GET", "/?token=" + self.s.token, token=False)
        self.assertEqual(code, 200)
        self.assertIn(f'content="{self.s.token}"'.encode(), page)
        self.assertIn(f"studio.js?token={self.s.token}".encode(), page)

    def test_malformed_requests_get_400_with_a_reason(self):
        s = self.s
        cases = [
            ("not json", "not JSON"),
            ("[]", "needs \"cmd\""),
            ('{"args": []}', "needs \"cmd\""),
            ('{"cmd": 5, "args": []}', "needs \"cmd\""),
            ('{"cmd": "place"}', "needs \"args\""),
            ('{"cmd": "place", "args": [1]}', "takes 2 arguments, not 1"),
            ('{"cmd": "place", "args": [1, {"a": 1}]}', "a text or a whole number"),
            ('{"cmd": "open", "args": ["/etc/passwd"]}', "not something the page may ask"),
            ('{"cmd": "save", "args": ["/tmp/x"]}', "not something the page may ask"),
            ('{"cmd": "shot", "args": ["/tmp/x"]}', "not something the page may ask"),
            ('{"cmd": "quit", "args": []}', "not something the page may ask"),
            ('{"cmd": "expres", "args": ["1\\u0000"]}', "byte 0"),
            ('{"cmd": "place", "args": ["1e3", 2]}', "whole number"),
            ('{"cmd": "place", "args": [18446744073709551615, 2]}', "whole number"),
            ('{"cmd": "place", "args": [-9223372036854775809, 2]}', "a text or a whole number"),
            ('{"cmd": "place", "args": [1.5, 2]}', "a text or a whole number"),
            ('{"cmd": "expres", "args": ["\xff"]}'.encode("latin-1"), "not JSON"),
            ("[" * 100000 + "]" * 100000, "needs \"cmd\""),
            ('{"cmd": "new", "args": [4097, 10]}', "from 1 to 4096"),
            ('{"cmd": "size", "args": ["Calvix1", -1, 10]}', "from 0 to 32767"),
        ]
        for body, why in cases:
            code, _, data = s.request("POST", "/api/do", body)
            self.assertEqual(code, 400, body)
            self.assertIn(why, json.loads(data)["error"], body)
        code, _, data = s.request("GET", "/api/props")
        self.assertEqual(code, 400)
        code, _, data = s.request("GET", "/api/nothing")
        self.assertEqual(code, 404)

    def test_limits(self):
        s = self.s
        text = "1+" * (1 << 19)  # exactly a mebibyte
        self.assertTrue(s.do("place", 0, 0)["ok"])
        self.assertTrue(s.do("set", "Calvix1", "StrInput", text)["ok"])
        self.assertIn("at most 1048576 bytes", s.do("set", "Calvix1", "StrInput", text + "1", status=400)["error"])
        code, _, data = s.request("POST", "/api/do", b" " * (9 << 20), {"Content-Type": "application/json"})
        self.assertEqual(code, 413)
        self.assertIn("at most 8 MiB", json.loads(data)["error"])
        for i in range(255):
            self.assertTrue(s.do("place", i % 300, i // 300)["ok"])
        r = s.do("place", 5, 5)
        self.assertFalse(r["ok"])
        self.assertIn("at most 256 controls", r["error"])
        for _ in range(15):
            self.assertTrue(s.do("new", 10, 10)["ok"])
        r = s.do("new", 10, 10)
        self.assertIn("at most 16 forms", r["error"])
        self.assertEqual(len(s.state()["forms"]), 16)

    def test_texts_reach_the_host_byte_for_byte(self):
        s = self.s
        s.do("place", 3, 4)
        texts = ['x = "a"', "back\\slash \\x41 \\n", "tab\there\r\nline", "\x01\x1f\x7f", "é ü 漢字 🙂",
                 "  blanks around  ", "", "#not a comment", "a" * 300000]
        for t in texts:
            self.assertTrue(s.do("set", "Calvix1", "StrInput", t)["ok"], t[:40])
            p = s.props("Calvix1")
            self.assertEqual(p["StrInput"]["value"], t)
            n = len(t.encode()) % 65536  # the host reads the length as a signed 16-bit number
            self.assertEqual(p["StrLength"]["value"], str(n - 65536 if n >= 32768 else n))
            r = s.do("set", "Calvix1", "Tag", t)
            self.assertTrue(r["ok"])
            self.assertEqual(s.props("Calvix1")["Tag"]["value"], t)

    def test_outputs_are_read_only_with_the_reason_and_the_rest_is_typed(self):
        s = self.s
        s.do("place", 0, 0)
        s.do("set", "Calvix1", "StrInput", "2*pi")
        p = s.props("Calvix1")
        self.assertEqual([(n, q["type"], q["writable"]) for n, q in p.items()],
                         [("Name", "Text", True), ("Tag", "Text", True), ("Left", "Integer", True), ("Top", "Integer", True),
                          ("Width", "Integer", True), ("Height", "Integer", True), ("StrInput", "Text", True),
                          ("NumValue", "Single", False), ("IsNumExpr", "Boolean", False), ("StrLength", "Integer", False)])
        self.assertEqual(p["NumValue"]["value"], "6.2831855")
        for prop, value in [("NumValue", "1"), ("IsNumExpr", "False"), ("StrLength", "3")]:
            r = s.do("set", "Calvix1", prop, value)
            self.assertFalse(r["ok"])
            self.assertIn(f"{prop} is read-only", r["error"])
        self.assertEqual(s.props("Calvix1")["NumValue"]["value"], "6.2831855")
        self.assertIn("not a whole number", s.do("set", "Calvix1", "Left", "x")["error"])
        self.assertIn("has no property", s.do("set", "Calvix1", "Nothing", "1")["error"])

    def test_geometry_follows_the_host(self):
        s = self.s
        s.do("place", 10, 20)
        cases = [
            # action, then the control's place
            (("move", "Calvix1", 50, 60), (50, 60, 28, 28)),
            (("move", "Calvix1", -20, 300), (-20, 300, 28, 28)),
            (("size", "Calvix1", 100, 5), (-20, 300, 28, 28)),
            (("set", "Calvix1", "Width", "90"), (-20, 300, 28, 28)),
            (("set", "Calvix1", "Left", "7"), (7, 300, 28, 28)),
            (("set", "Calvix1", "Top", "-3"), (7, -3, 28, 28)),
        ]
        for action, want in cases:
            self.assertTrue(s.do(*action)["ok"], action)
            c = s.state()["form"]["controls"][0]
            self.assertEqual((c["x"], c["y"], c["w"], c["h"]), want, action)

    def test_a_bad_upload_is_refused_and_the_form_stays(self):
        s = self.s
        s.do("place", 1, 2)
        before = s.state()
        bad = [
            (b"Begin Form F2\n   Width = 320\n   Begin Calvix A\n      Nope = 1\n   End\nEnd\n", "bad.frm:4:"),
            (b"Begin Form F2\n   Width = 99999\nEnd\n", "bad.frm:2:"),
            (b"garbage", "bad.frm:1:"),
            (b"", "bad.frm:"),
            (b"Begin Form Form1\nEnd\n", "bad.frm:1: the client already has a form named Form1"),
        ]
        for body, want in bad:
            code, _, data = s.request("POST", "/api/open?name=" + urllib.parse.quote("../../x/bad.frm"), body,
                                      {"Content-Type": "application/octet-stream"})
            self.assertEqual(code, 200)
            r = json.loads(data)
            self.assertFalse(r["ok"])
            self.assertIn(want, r["error"])
            self.assertNotIn(s.tmp, r["error"])
            self.assertEqual(s.state(), before)

    def test_save_and_open_round_trip(self):
        s = self.s
        s.do("place", 5, 6)
        s.do("set", "Calvix1", "StrInput", 'k = 7, "q" é\n')
        s.do("set", "Calvix1", "Tag", "tag\\1")
        code, _, saved = s.request("GET", "/api/save")
        self.assertEqual(code, 200)
        self.assertIn(b"Begin Form Form1", saved)
        self.assertTrue(s.do("close")["ok"])
        self.assertIsNone(s.state()["form"])
        code, _, data = s.request("POST", "/api/open?name=Form1.frm", saved)
        self.assertTrue(json.loads(data)["ok"], data)
        p = s.props("Calvix1")
        self.assertEqual((p["StrInput"]["value"], p["Tag"]["value"], p["Left"]["value"], p["Top"]["value"]),
                         ('k = 7, "q" é\n', "tag\\1", "5", "6"))
        code, _, again = s.request("GET", "/api/save")
        self.assertEqual(again, saved)

    def test_pictures(self):
        s = self.s
        for path in ["/api/form.png", "/api/form.png?download=1", "/api/toolbox.png?pic=up", "/api/toolbox.png?pic=down"]:
            code, ctype, data = s.request("GET", path)
            self.assertEqual((code, ctype, data[:8]), (200, "image/png", b"\x89PNG\r\n\x1a\n"), path)
        code, _, up = s.request("GET", "/api/toolbox.png?pic=up")
        code, _, down = s.request("GET", "/api/toolbox.png?pic=down")
        self.assertNotEqual(up, down)

    def test_the_immediate_pane_shares_the_controls_variables(self):
        s = self.s
        s.do("place", 0, 0)
        s.do("set", "Calvix1", "StrInput", "v = 21")
        self.assertEqual(s.do("expres", "v * 2")["value"], "42.0")
        # The exact value, on the engine the controls share.
        self.assertEqual(s.do("eval", "v * 2")["value"], "42")
        self.assertEqual(s.do("eval", "v / 4.0")["value"], "5.25")
        bad = s.do("eval", "v +")
        self.assertEqual((bad["valid"], bad["number"], bad["column"]), (False, 5, 4))
        self.assertEqual(s.do("chkexpr", "(1")["value"], "0")
        why = s.do("why", "(1 + ")
        self.assertEqual((why["valid"], why["number"], why["column"]), (False, 5, 6))
        # The fresh engine fills no table of its own: many names, each time from the start.
        for i in range(20):
            self.assertTrue(s.do("why", f"name{i} + 1")["valid"])

    def test_junk_never_brings_it_down(self):
        s = self.s
        rnd = random.Random(14)
        words = ['"', "\\", "\u0000", "{", "}", "[", "]", ":", ",", "cmd", "args", "set", "place", "why", "1", "-1",
                 "null", "true", "\"Calvix1\"", "\"StrInput\"", "\"é\"", "\ud800"]
        s.do("place", 0, 0)
        for _ in range(300):
            body = "".join(rnd.choice(words) for _ in range(rnd.randint(0, 30)))
            code, _, _ = s.request("POST", "/api/do", body.encode("utf-8", "surrogatepass"))
            self.assertIn(code, (200, 400), body)
            junk = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 200)))
            code, _, _ = s.request("POST", "/api/open?name=" + urllib.parse.quote(junk), junk)
            self.assertEqual(code, 200)
            code, _, _ = s.request("GET", "/api/props?ctl=" + urllib.parse.quote(junk))
            self.assertIn(code, (200, 400))
        self.assertIsNone(s.proc.poll())
        self.assertEqual([c["name"] for c in s.state()["form"]["controls"]][:1], ["Calvix1"])

    def test_modes(self):
        s = self.s
        for mode, ok in [("run", True), ("break", True), ("design", True), ("break", False), ("nonsense", False)]:
            r = s.do("mode", mode)
            self.assertEqual(r["ok"], ok, mode)
        self.assertEqual(s.state()["clients"], [{"name": "design", "mode": "design"}])

    def test_signals_end_it_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            s = Server() if sig == signal.SIGINT else self.s
            s.do("place", 0, 0)
            s.request("GET", "/api/save")
            code, err, left = s.stop(sig)
            self.assertEqual(code, 0, err)
            self.assertNotIn("warning", err)
            self.assertEqual(left, [], "the scratch folder was left behind")


class Invocation(unittest.TestCase):
    def test_bad_invocations(self):
        for args in (["--serve"], ["--serve", "x"], ["--serve", ""], ["--serve", "70000"], ["--serve", "123456"],
                     ["--serve", "-1"], ["--serve", "8080x"], ["--serve", "0", "--script", "a"]):
            p = subprocess.run([HOST, *args], capture_output=True, timeout=30)
            self.assertEqual(p.returncode, 2, args)

    def test_a_bad_form_file_stops_it_before_serving(self):
        with tempfile.NamedTemporaryFile("w", suffix=".frm") as f:
            f.write("nonsense\n")
            f.flush()
            p = subprocess.run([HOST, "--serve", "0", f.name], capture_output=True, timeout=30)
        self.assertEqual((p.returncode, p.stdout), (1, b""))
        self.assertIn(b":1:", p.stderr)


if __name__ == "__main__":
    unittest.main()
