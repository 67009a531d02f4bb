# SPDX-License-Identifier: MIT
"""calvix-host --serve without a browser: who is refused, what a malformed
request gets, the limits, and texts reaching the host byte for byte."""
import gzip
import http.client
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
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
        self._launch = None

    def launch(self):
        """The second line: the one-time address for a browser."""
        if self._launch is None:
            got = []
            t = threading.Thread(target=lambda: got.append(self.proc.stdout.readline()), daemon=True)
            t.start()
            t.join(5)
            self._launch = got[0].decode().strip() if got else ""
        return self._launch

    def raw(self, data, timeout=10):
        """Sends bytes as they are and reads the answer to its end."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as c:
            try:
                c.sendall(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return readall(c)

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


def readall(c):
    out = b""
    try:
        while True:
            b = c.recv(65536)
            if not b:
                break
            out += b
    except (ConnectionResetError, socket.timeout):
        pass
    return out


def status_of(answer):
    """The status of a raw HTTP answer, or None for none."""
    line = answer.split(b"\r\n", 1)[0].split()
    return int(line[1]) if len(line) >= 2 and line[1].isdigit() else None


def peakmemory(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


class ServerCase(unittest.TestCase):
    """Each case with a server of its own."""

    def setUp(self):
        self.s = Server()

    def tearDown(self):
        if self.s.proc.poll() is None:
            # Whatever the test sent, the server ends cleanly and leaves nothing.
            code, err, left = self.s.stop()
            self.assertEqual(code, 0, err)
            self.assertEqual(left, [])


class Studio(ServerCase):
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

class Attacks(ServerCase):
    """What an attacker on this machine tried; each held before it was fixed."""

    def head(self, extra=b"", path=b"/api/state", method=b"GET", token=True):
        h = method + b" " + path + b" HTTP/1.1\r\nHost: 127.0.0.1:" + str(self.s.port).encode() + b"\r\n"
        if token:
            h += b"X-Calvix-Token: " + self.s.token.encode() + b"\r\n"
        return h + extra

    def test_headers_are_capped_before_the_token_is_known(self):
        cases = [
            # what follows the request line, without the token
            b"X-Long: " + b"a" * (1 << 20) + b"\r\n\r\n",
            b"".join(b"X-%d: 1\r\n" % i for i in range(100000)) + b"\r\n",
        ]
        for extra in cases:
            answer = self.s.raw(self.head(extra, token=False))
            self.assertEqual(status_of(answer), 431, answer[:200])
        self.assertLess(peakmemory(self.s.proc.pid), 100 << 20)
        self.assertEqual(self.s.request("GET", "/api/state")[0], 200)

    def trickle(self, n, every, stop):
        """n clients sending one header line every `every` seconds until stop."""
        socks = []
        for _ in range(n):
            c = socket.create_connection(("127.0.0.1", self.s.port), timeout=30)
            c.sendall(self.head(token=False))
            socks.append(c)

        def run():
            k = 0
            while not stop.is_set() and socks:
                for c in list(socks):
                    try:
                        c.sendall(b"X-Slow-%d: 1\r\n" % k)
                    except OSError:
                        socks.remove(c)
                        c.close()
                k += 1
                stop.wait(every)

        t = threading.Thread(target=run, daemon=True)
        t.start()
        return socks, t

    def test_slow_and_idle_clients_do_not_starve_a_request(self):
        stop = threading.Event()
        socks, t = self.trickle(14, 0.5, stop)
        idle = [socket.create_connection(("127.0.0.1", self.s.port), timeout=30) for _ in range(300)]
        try:
            time.sleep(1)
            started = time.monotonic()
            c = http.client.HTTPConnection("127.0.0.1", self.s.port, timeout=5)
            c.request("GET", "/api/state", headers={"X-Calvix-Token": self.s.token})
            self.assertEqual(c.getresponse().status, 200)
            c.close()
            self.assertLess(time.monotonic() - started, 3)
            # However it trickles, a request has a bounded time: the server
            # ends the slow ones on its own.
            deadline = time.monotonic() + 20
            while socks and time.monotonic() < deadline:
                time.sleep(0.5)
            self.assertEqual(socks, [], "slow clients still connected after 20 s")
        finally:
            stop.set()
            t.join()
            for c in idle + socks:
                c.close()

    def test_a_signal_ends_it_within_a_second_whatever_clients_do(self):
        stop = threading.Event()
        socks, t = self.trickle(4, 0.2, stop)
        try:
            time.sleep(0.5)
            started = time.monotonic()
            code, err, left = self.s.stop(signal.SIGTERM)
            self.assertLess(time.monotonic() - started, 2)
            self.assertEqual((code, left), (0, []), err)
        finally:
            stop.set()
            t.join()
            for c in socks:
                c.close()

    def test_a_second_studio_on_a_port_in_use_refuses_to_start(self):
        p = subprocess.run([HOST, "--serve", str(self.s.port)], capture_output=True, timeout=30)
        self.assertEqual((p.returncode, p.stdout), (1, b""))
        self.assertIn(b"Address already in use", p.stderr)
        self.assertEqual(self.s.request("GET", "/api/state")[0], 200)

    def test_one_answer_for_any_number_of_ranges(self):
        whole = self.s.request("GET", "/studio.js")[2]
        for ranges in ["bytes=0-0", "bytes=" + ",".join(f"{i}-{i + 9}" for i in range(2700)), "bytes=0-"]:
            code, _, body = self.s.request("GET", "/studio.js", headers={"Range": ranges})
            self.assertEqual((code, len(body)), (200, len(whole)), ranges[:30])

    def test_the_body_limit_counts_what_the_body_holds(self):
        big = b" " * (9 << 20)
        chunked = b"".join(b"%x\r\n" % len(big[i:i + 65536]) + big[i:i + 65536] + b"\r\n" for i in range(0, len(big), 65536))
        cases = [
            # headers, body, status
            (b"Transfer-Encoding: chunked\r\n", chunked + b"0\r\n\r\n", 413),
            (b"Content-Encoding: gzip\r\nContent-Length: %d\r\n" % len(gzip.compress(big)), gzip.compress(big), 415),
            (b"Content-Encoding: deflate\r\nContent-Length: 2\r\n", b"{}", 415),
        ]
        for headers, body, want in cases:
            answer = self.s.raw(self.head(headers + b"\r\n", path=b"/api/do", method=b"POST") + body)
            self.assertEqual(status_of(answer), want, headers)
            self.assertIn(b"X-Content-Type-Options: nosniff", answer)

    def test_a_form_over_the_limit_is_refused_before_it_is_built(self):
        text = ("Begin Form Big\n" + "".join(f"   Begin Calvix C{i}\n   End\n" for i in range(32767)) + "End\n").encode()
        answers = []

        def upload():
            for _ in range(2):
                answers.append(json.loads(self.s.request("POST", "/api/open?name=big.frm", text)[2]))

        # Side by side, as several pages would: each of the server's threads
        # had a heap of its own that such a form left large.
        threads = [threading.Thread(target=upload) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(answers), 16)
        for r in answers:
            self.assertFalse(r["ok"])
            self.assertIn("big.frm has 32767 controls; a form holds at most 256", r["error"])
        self.assertEqual(self.s.state()["forms"], ["Form1"])
        self.assertLess(peakmemory(self.s.proc.pid), 100 << 20)

    def test_changes_come_only_from_the_page_itself(self):
        s, p = self.s, self.s.port
        place = json.dumps({"cmd": "place", "args": [1, 1]})
        cases = [
            # path, send the token in the header, more headers, status
            ("/api/do?token=" + s.token, False, {}, 403),
            ("/api/do", True, {"Origin": "http://evil.example"}, 403),
            ("/api/do", True, {"Origin": f"http://127.0.0.1:{p + 1}"}, 403),
            ("/api/do", True, {"Origin": "null"}, 403),
            ("/api/do", True, {"Sec-Fetch-Site": "cross-site"}, 403),
            ("/api/do", True, {"Sec-Fetch-Site": "same-site"}, 403),
            ("/api/open?name=a.frm&token=" + s.token, False, {}, 403),
        ]
        for path, token, headers, want in cases:
            code, _, data = s.request("POST", path, place, headers=headers, token=token)
            self.assertEqual(code, want, (path, headers))
        self.assertEqual(s.state()["form"]["controls"], [])
        ok = {"Origin": f"http://127.0.0.1:{p}", "Sec-Fetch-Site": "same-origin"}
        self.assertEqual(s.request("POST", "/api/do", place, headers=ok)[0], 200)
        self.assertEqual(s.request("GET", "/api/state?token=" + s.token, token=False)[0], 200)
        self.assertEqual(len(s.state()["form"]["controls"]), 1)

    def test_the_browser_gets_a_one_time_address_and_a_cookie(self):
        s = self.s
        u = urllib.parse.urlsplit(s.launch())
        self.assertEqual((u.scheme, u.hostname, u.port, u.path), ("http", "127.0.0.1", s.port, "/launch"))
        self.assertNotIn(s.token, s.launch())
        nav = {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate"}
        c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        c.request("GET", u.path + "?" + u.query, headers=nav)
        r = c.getresponse()
        r.read()
        self.assertEqual(r.status, 200)
        cookie = r.getheader("Set-Cookie")
        self.assertRegex(cookie, r"^calvix-studio-\d+=[0-9a-f]{32}; Path=/; HttpOnly; SameSite=Strict$")
        jar = {"Cookie": cookie.split(";")[0]}
        # Once only.
        self.assertEqual(s.request("GET", u.path + "?" + u.query, headers=nav, token=False)[0], 403)
        origin = {"Origin": f"http://127.0.0.1:{s.port}", **jar}
        cases = [
            # method, path, headers, status
            ("GET", "/api/state", jar, 200),
            ("GET", "/", jar, 200),
            ("POST", "/api/do", origin, 200),
            ("POST", "/api/do", jar, 403),  # a change without the page's Origin
            ("GET", "/api/state", {"Cookie": jar["Cookie"][:-1] + "x"}, 403),
            ("GET", "/api/state", {**jar, "Sec-Fetch-Site": "same-site"}, 403),
        ]
        for method, path, headers, want in cases:
            body = json.dumps({"cmd": "eval", "args": ["1"]}) if method == "POST" else None
            code, _, data = s.request(method, path, body, headers=headers, token=False)
            self.assertEqual(code, want, (method, path, headers))
            if path == "/":
                self.assertNotIn(s.token.encode(), data, "the page opened with the cookie holds the token")

    def test_what_the_http_layer_refuses_carries_the_security_headers(self):
        s = self.s
        cases = [
            # method, path, token, body, status
            ("GET", "/api/state", False, None, 403),
            ("GET", "/nothing", True, None, 404),
            ("PUT", "/api/do", True, "{}", 405),
            ("GET", "/api/do", True, None, 405),
            ("POST", "/api/do", True, "x", 400),
        ]
        for method, path, token, body, want in cases:
            c = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
            h = {"X-Calvix-Token": s.token} if token else {}
            c.request(method, path, body=body, headers=h)
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, want, (method, path))
            for name in ["X-Content-Type-Options", "Content-Security-Policy", "Cache-Control", "Referrer-Policy"]:
                self.assertIsNotNone(r.getheader(name), (method, path, name))
            c.close()

    def test_strict_names_and_numbers(self):
        s = self.s
        s.do("place", 0, 0)
        two = self.s.raw(self.head(b"Host: 127.0.0.1:%d\r\n\r\n" % s.port))
        self.assertEqual(status_of(two), 400)
        for path in ["/api/props?ctl=Calvix1%00junk", "/api/props?ctl=Calvix1&form=Form1%00x", "/api/props?ctl=Calvix1&ctl=Calvix1"]:
            self.assertEqual(s.request("GET", path)[0], 400, path)
        for bad in ["+5", " 7", "7 ", "0x10", "", "5\n", "١"]:
            code, _, data = s.request("POST", "/api/do", json.dumps({"cmd": "place", "args": [bad, 1]}))
            self.assertEqual(code, 400, repr(bad))
            self.assertIn("whole number", json.loads(data)["error"])
        self.assertEqual(len(s.state()["form"]["controls"]), 1)

    def test_a_studio_that_dies_leaves_no_scratch_folder(self):
        s = self.s
        s.request("GET", "/api/save")
        self.assertEqual(len(os.listdir(s.tmp)), 1)
        s.proc.kill()
        s.proc.wait(timeout=10)
        deadline = time.monotonic() + 10
        while os.listdir(s.tmp) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(os.listdir(s.tmp), [])

    def test_each_page_edits_its_own_form(self):
        s = self.s

        def act(view, cmd, *args):
            code, _, data = s.request("POST", "/api/do", json.dumps({"cmd": cmd, "args": list(args), **view}))
            self.assertEqual(code, 200, data)
            return json.loads(data)

        one, two = {"client": "design", "form": "Form1"}, {"client": "design"}
        two["form"] = act(two | {"form": None}, "new", 100, 100)["view"]["form"]
        self.assertEqual(two["form"], "Form2")
        self.assertEqual(act(one, "place", 1, 1)["name"], "Calvix1")
        self.assertEqual(act(two, "place", 2, 2)["name"], "Calvix1")
        act(two, "move", "Calvix1", 50, 50)
        act(two, "set", "Calvix1", "StrInput", "two")
        self.assertTrue(act(two, "remove", "Calvix1")["ok"])

        def controls(view):
            q = urllib.parse.urlencode(view)
            return [(c["name"], c["x"], c["y"]) for c in json.loads(s.request("GET", "/api/state?" + q)[2])["form"]["controls"]]

        self.assertEqual(controls(one), [("Calvix1", 1, 1)])
        self.assertEqual(controls(two), [])
        p = json.loads(s.request("GET", "/api/props?" + urllib.parse.urlencode(one | {"ctl": "Calvix1"}))[2])
        self.assertEqual({q["name"]: q["value"] for q in p["props"]}["StrInput"], "")
        # A form another page closed: its actions are refused, its state falls back.
        act(one | {"form": "Form2"}, "close")
        code, _, data = s.request("POST", "/api/do", json.dumps({"cmd": "place", "args": [3, 3], **two}))
        self.assertEqual(code, 400)
        self.assertIn("no form Form2 is open", json.loads(data)["error"])
        self.assertEqual(json.loads(s.request("GET", "/api/state?" + urllib.parse.urlencode(two))[2])["form"]["name"], "Form1")

    def test_run_mode_is_the_servers_rule(self):
        s = self.s
        s.do("place", 10, 10)
        for mode in ["run", "break"]:
            self.assertTrue(s.do("mode", mode)["ok"])
            for action in [("place", 1, 1), ("move", "Calvix1", 5, 5), ("size", "Calvix1", 40, 40), ("remove", "Calvix1"),
                           ("set", "Calvix1", "Left", "3"), ("set", "Calvix1", "Width", "50")]:
                r = s.do(*action)
                self.assertFalse(r["ok"], (mode, action))
                self.assertIn("design mode", r["error"])
            self.assertTrue(s.do("set", "Calvix1", "StrInput", "1+1")["ok"])
            self.assertEqual([(c["name"], c["x"], c["y"]) for c in s.state()["form"]["controls"]], [("Calvix1", 10, 10)])
        self.assertTrue(s.do("mode", "design")["ok"])
        self.assertTrue(s.do("move", "Calvix1", 5, 5)["ok"])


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
