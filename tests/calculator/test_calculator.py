# SPDX-License-Identifier: MIT
"""The calvix tool as a person uses it: the interactive calculator on a real
pseudo-terminal, and the --float, --check and --version options.

ctest sets CALVIX_TOOL to the tool and CALVIX_LIBRARY to libcalvix.so, whose
EXPRES and CHKEXPR the options must agree with.
"""

import ctypes
import fcntl
import math
import os
import select
import subprocess
import tempfile
import termios
import time
import unittest

TOOL = os.environ["CALVIX_TOOL"]
VERSION = os.environ["CALVIX_VERSION"]
PROMPT = "calvix> "


def lib():
    l = ctypes.CDLL(os.environ["CALVIX_LIBRARY"])
    l.EXPRES.argtypes = l.CHKEXPR.argtypes = [ctypes.c_char_p]
    l.EXPRES.restype = ctypes.c_float
    l.CHKEXPR.restype = ctypes.c_short
    return l


def run(*args, stdin=b""):
    p = subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


class Session:
    """The tool on a pseudo-terminal: type keys, wait for text on screen."""

    def __init__(self, *args, env=None, preexec=None, prog=TOOL):
        full = dict(os.environ, TERM="xterm")
        full.update(env or {})
        master, slave = os.openpty()
        # The terminal must be the tool's controlling terminal, or Ctrl-C
        # would raise no SIGINT.
        self.proc = subprocess.Popen([prog, *args], stdin=slave, stdout=slave, stderr=slave,
                                     env=full, close_fds=True, start_new_session=True,
                                     preexec_fn=lambda: (fcntl.ioctl(0, termios.TIOCSCTTY, 0), preexec and preexec()))
        os.close(slave)
        self.fd = master
        self.seen = ""  # everything shown so far, with \r removed
        self.pos = 0  # how far expect() has read

    def send(self, keys):
        self.waitedit()
        os.write(self.fd, keys.encode() if isinstance(keys, str) else keys)

    def expect(self, text, deadline=20.0):
        """Wait until text appears after what was already matched; return
        what came before it."""
        waited = 0.0
        while text not in self.seen[self.pos:]:
            if waited >= deadline:
                raise AssertionError("never saw %r; screen so far:\n%s" % (text, self.seen))
            r, _, _ = select.select([self.fd], [], [], 0.1)
            waited += 0.1
            if r:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:  # the tool has exited
                    chunk = b""
                if not chunk:
                    raise AssertionError("tool exited before %r; screen:\n%s" % (text, self.seen))
                self.seen += chunk.decode("utf-8", "replace").replace("\r", "")
        i = self.seen.index(text, self.pos)
        before = self.seen[self.pos:i]
        self.pos = i + len(text)
        return before

    def waitedit(self, deadline=20.0):
        """Wait until the line editor has the terminal: the prompt may be
        on screen a moment before it leaves canonical mode, and keys typed
        in between are echoed by the terminal as well as by the editor."""
        waited = 0.0
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if waited >= deadline:
                raise AssertionError("the line editor never took the terminal")
            time.sleep(0.01)
            waited += 0.01

    def line(self, keys):
        """Type keys and Enter; the output up to the next prompt, without
        the echoed input line."""
        self.send(keys + "\r")
        out = self.expect(PROMPT)
        return out.split("\n", 1)[1] if "\n" in out else out

    def close(self):
        """Ctrl-D; the exit status."""
        self.send("\x04")
        code = self.proc.wait(timeout=20)
        os.close(self.fd)
        return code


class Interactive(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.hist = os.path.join(self.tmp.name, "history")
        self.env = {"CALVIX_HISTORY": self.hist, "HOME": self.tmp.name}

    def tearDown(self):
        self.tmp.cleanup()

    def start(self, *args, env=None):
        s = Session(*args, env=dict(self.env, **(env or {})))
        self.addCleanup(lambda: s.proc.poll() is None and s.proc.kill())
        banner = s.expect(PROMPT)
        self.assertIn("calvix %s" % VERSION, banner)
        return s

    def test_a_session(self):
        s = self.start()
        cases = [
            ("r = 2", "2\n"),
            ("pi * r^2", "12.566370614359172\n"),  # variables persist
            ("1/0", "           ^\nerror 6: int division by zero at column 4\n"),
            ("", ""),  # a blank line is skipped, not a syntax error
            ("   ", ""),
            ("7.0/2", "3.5\n"),
        ]
        for keys, want in cases:
            with self.subTest(keys=keys):
                self.assertEqual(s.line(keys), want)
        self.assertEqual(s.close(), 0)  # an earlier error does not matter

    def test_line_editing(self):
        s = self.start()
        # Ctrl-A to the start, Ctrl-E to the end, Ctrl-B back, Ctrl-H erase.
        self.assertEqual(s.line("12\x013*\x05+1"), "37\n")
        self.assertEqual(s.line("1+99\x02\x08"), "10\n")  # erases the first 9 of 99
        s.close()

    def test_history_in_and_across_sessions(self):
        s = self.start()
        s.line("n = n + 1")
        s.line("2*3")
        self.assertEqual(s.line("\x1b[A\x1b[A"), "2\n")  # up twice: n = n + 1 again
        s.close()
        s = self.start()
        # The last session's lines, newest first: n = n + 1, then 2*3.
        self.assertEqual(s.line("\x1b[A\x1b[A"), "6\n")
        s.close()
        with open(self.hist, encoding="utf-8", errors="replace") as f:
            self.assertIn("2*3", f.read())

    UP = "\x1b[A"

    def history_lines(self, path=None):
        with open(path or self.hist, "rb") as f:
            first, *lines = f.read().split(b"\n")
        self.assertEqual(first, b"_HiStOrY_V2_")
        self.assertEqual(lines[-1], b"")  # every line ends
        return lines[:-1]

    def test_history_recalls_lines_that_are_no_text(self):
        # The byte 255 is no character of UTF-8: its line, and every older
        # one, is recalled in this session and the next, as typed.
        typed = [b"2*3", b"5 \xff", b"7", b"\xc3(1)"]
        s = self.start(env={"LC_ALL": "C.UTF-8"})
        shown = {}
        for keys in typed:
            s.send(keys + b"\r")
            s.expect("\n")
            shown[keys] = s.expect(PROMPT)
        self.assertIn("error 12: end of input expected at column 3", shown[b"5 \xff"])
        # Up four times reaches the oldest, through both lines that are no text.
        s.send(self.UP * 4 + "\r")
        s.expect("\n")
        self.assertEqual(s.expect(PROMPT), shown[b"2*3"])
        s.close()
        kept = typed + [b"2*3"]
        with open(self.hist, "rb") as f:
            saved = f.read()
        # The file holds the bytes escaped, as plain text.
        self.assertEqual(self.history_lines(), [b"2*3", b"5\\040\\377", b"7", b"\\303(1)", b"2*3"])
        for k in range(1, len(kept) + 1):
            with self.subTest(up=k):
                with open(self.hist, "wb") as f:  # as the first session left it
                    f.write(saved)
                s = self.start(env={"LC_ALL": "C.UTF-8"})
                s.send(self.UP * k + "\r")
                s.expect("\n")
                self.assertTrue(s.expect(PROMPT).endswith(shown[kept[-k]].split("\n", 1)[-1]), kept[-k])
                s.close()

    def test_history_files_of_older_versions_are_read(self):
        # libedit's escapes in a UTF-8 locale and in the C locale.
        cases = [(1, "           ^\nerror 12: end of input expected at column 4\n"),  # 40 2
                 (2, "        ^\nerror 5: syntax error at column 1\n"),  # ^A
                 (3, "          ^\nerror 12: end of input expected at column 3\n"),  # 10é and a blank
                 (4, "          ^\nerror 12: end of input expected at column 3\n"),  # 10é, escaped
                 (5, "6\n"), (6, "2\n")]
        for up, want in cases:
            with self.subTest(up=up):
                with open(self.hist, "wb") as f:  # a recalled line is kept again
                    f.write(b"_HiStOrY_V2_\n\\040\\0401+1\n2\\052\\0403\n10\\M-C\\M-)\n10\xc3\xa9\\040\n"
                            b"\\^A\n40\\0402\n")
                s = self.start(env={"LC_ALL": "C.UTF-8"})
                self.assertEqual(s.line(self.UP * up), want)
                s.close()

    def test_two_calculators_on_one_history_keep_every_line(self):
        a, b = self.start(), self.start()
        for s, keys in ((a, "1001"), (b, "2002"), (a, "1003"), (b, "2004")):
            self.assertEqual(s.line(keys), keys + ".0\n")
        self.assertEqual(a.close(), 0)
        self.assertEqual(b.close(), 0)
        self.assertEqual(self.history_lines(), [b"1001", b"2002", b"1003", b"2004"])
        s = self.start()
        self.assertEqual(s.line(self.UP * 4), "1001.0\n")
        s.close()

    def test_history_with_the_longest_names(self):
        # The system's longest names, and the file written anew when it has
        # grown too long: no name beside it is too long for the directory.
        for length in (248, 249, 254, 255):
            with self.subTest(length=length):
                name = os.path.join(self.tmp.name, "h" * length)
                s = self.start(env={"CALVIX_HISTORY": name})
                self.assertEqual(s.line("6*7"), "42\n")
                s.close()
                s = self.start(env={"CALVIX_HISTORY": name})
                self.assertEqual(s.line(self.UP), "42\n")
                s.close()
                with open(name, "wb") as f:
                    f.write(b"_HiStOrY_V2_\n" + b"".join(b"%d\n" % i for i in range(1100)))
                os.chmod(name, 0o640)
                s = self.start(env={"CALVIX_HISTORY": name})
                s.line("6*7")
                s.close()
                # The newest thousand.
                self.assertEqual(self.history_lines(name), [b"%d" % i for i in range(101, 1100)] + [b"6*7"])
                self.assertEqual(os.stat(name).st_mode & 0o777, 0o640)
                self.assertEqual(os.listdir(self.tmp.name), ["h" * length])
                os.unlink(name)

    def test_no_history_file_when_set_empty(self):
        s = self.start(env={"CALVIX_HISTORY": ""})
        s.line("1+1")
        s.close()
        self.assertEqual(os.listdir(self.tmp.name), [])

    def test_ctrl_c_drops_the_line_and_goes_on(self):
        s = self.start()
        s.send("x = 99")
        s.expect("x = 99")
        s.send("\x03")
        s.expect(PROMPT)
        self.assertEqual(s.line("x"), "0\n")  # the dropped line never ran
        self.assertEqual(s.close(), 0)

    def test_bytes_above_127_reach_the_engine(self):
        # Even in the C locale: a dropped byte would make "xé" the valid "x".
        for env in ({"LC_ALL": "C", "LANG": "C"}, {"LC_ALL": "C.UTF-8"}):
            with self.subTest(env=env):
                s = self.start(env=env)
                self.assertEqual(s.line("x\u00e9"), "         ^\nerror 12: end of input expected at column 2\n")
                s.close()

    def test_a_caret_under_the_column_of_a_failure(self):
        s = self.start()
        cases = [("1 + * 2", 5), ("(1", 3), ("  7 / 0", 8), ("\u00e9\u00e9 + 1", 1), ("1 + \u00e9", 5), ("sin 1", 5)]
        for text, col in cases:
            with self.subTest(text=text):
                out = s.line(text)
                caret, error = out.split("\n", 1)
                self.assertRegex(error, r"^error \d+: .* at column %d\n$" % col)
                # The caret stands under the character the column names.
                shown = PROMPT + text
                self.assertEqual(caret, " " * (len(PROMPT) + len(text[:col - 1])) + "^", shown)
        self.assertEqual(s.line("1+1"), "2\n")  # no caret for a value
        s.close()

    def test_invalid_utf8_is_evaluated_as_typed(self):
        # The byte 255 is no character: dropped, "a\xffb" would be the
        # variable ab.
        s = self.start(env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(s.line("ab = 7"), "7\n")
        # What standard input gives for the same bytes.
        _, piped, _ = run(stdin=b"ab = 7\na\xffb\n\xc3(1)\n")
        for keys, want in ((b"a\xffb", piped.splitlines()[1]),
                           (b"\xc3(1)", piped.splitlines()[2])):  # a lead byte, then a character of its own
            with self.subTest(keys=keys):
                s.send(keys + b"\r")
                s.expect("\n")
                self.assertTrue(s.expect(PROMPT).endswith(want + "\n"), want)
        self.assertEqual(s.line("ab"), "7\n")
        s.close()

    def test_commands(self):
        s = self.start()
        s.line("r = 2")
        s.line("q = 1.5")
        out = s.line(":vars")
        self.assertIn("pi = 3.141592653589793  (double)\n", out)
        self.assertIn("r = 2  (integer)\n", out)
        self.assertIn("q = 1.5  (double)\n", out)
        self.assertEqual(s.line(":reset"), "")
        out = s.line(" :vars ")
        self.assertNotIn("r = ", out)
        self.assertEqual(out.count("\n"), 4, out)  # the four constants
        self.assertEqual(s.line("r"), "0\n")
        help = s.line(":help")
        for name in ("int", "sqrt3", "log10", "rnd", "ucase", "len", "string", "cat", "ltrim", "rtrim", "lcase"):
            self.assertRegex(help, r"\n  %s\(" % name)
        self.assertNotIn("no description", help)
        self.assertIn(":quit", help)
        self.assertIn("unknown command :nope", s.line(":nope"))
        s.send(":quit\r")
        self.assertEqual(s.proc.wait(timeout=20), 0)
        os.close(s.fd)

    def test_tab_completes_function_and_variable_names(self):
        s = self.start()
        s.line("zeta1 = 5")
        cases = [("sq\t(16)", "4.0\n"),  # sqrt and sqrt3 agree as far as sqrt
                 ("ze\t * 2", "10\n"),
                 ("log\t(100)", "2.0\n"),
                 ("1 + ab\t(-3)", "4\n")]  # abs only: no variable starts so
        for keys, want in cases:
            with self.subTest(keys=keys):
                self.assertEqual(s.line(keys), want)
        s.line("abc = 1")
        s.send("ab\t")
        s.expect("abc  abs")  # two of them: listed, the line kept
        s.expect(PROMPT + "ab")
        self.assertEqual(s.line("s(-2)"), "2\n")
        self.assertEqual(s.line(":vars").count("zeta1"), 1)  # completing made no name
        s.close()

    def test_history_file_that_is_not_one_is_left_alone(self):
        other = os.path.join(self.tmp.name, "notes.txt")
        fifo = os.path.join(self.tmp.name, "fifo")
        os.mkfifo(fifo)
        with open(other, "w") as f:
            f.write("my notes\n")
        for path in (other, fifo, self.tmp.name):
            with self.subTest(path=path):
                s = Session(env=dict(self.env, CALVIX_HISTORY=path))
                self.addCleanup(lambda: s.proc.poll() is None and s.proc.kill())
                banner = s.expect(PROMPT)
                self.assertEqual(banner.count("keeping no history: " + path), 1, banner)
                s.line("1+1")
                self.assertEqual(s.close(), 0)
        with open(other) as f:
            self.assertEqual(f.read(), "my notes\n")
        self.assertEqual(sorted(os.listdir(self.tmp.name)), ["fifo", "notes.txt"])
        # An empty file is taken.
        open(self.hist, "w").close()
        s = self.start()
        s.line("2*21")
        s.close()
        with open(self.hist) as f:
            self.assertIn("2*21", f.read())

    def test_history_that_cannot_be_saved_is_reported_once(self):
        import resource
        import signal
        with open(self.hist, "w") as f:
            f.write("_HiStOrY_V2_\n1+1\n")
        with open(self.hist, "rb") as f:
            before = f.read()

        def small_files():
            # Files stop growing at 64 bytes, as on a full disk.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

        s = Session(env=self.env, preexec=small_files)
        self.addCleanup(lambda: s.proc.poll() is None and s.proc.kill())
        s.expect(PROMPT)
        long = "1" + " + 1" * 20
        out = s.line(long)
        self.assertIn("calvix: cannot save the history in %s: File too large" % self.hist, out)
        self.assertTrue(out.endswith("21\n"), out)
        self.assertNotIn("cannot save", s.line(long + " + 1"))
        self.assertEqual(s.close(), 0)
        with open(self.hist, "rb") as f:
            self.assertEqual(f.read(), before)  # whole, not cut short
        self.assertEqual(os.listdir(self.tmp.name), ["history"])

    def test_options_apply(self):
        s = self.start("--float")
        self.assertEqual(s.line("pi"), "3.1415927\n")
        s.close()
        s = self.start("--check")
        self.assertEqual(s.line("(1"), "          ^\n0\ncalvix: error 2: right parenthesis expected at column 3\n")
        s.close()

    def test_expressions_on_the_command_line_are_not_interactive(self):
        s = Session("1+1", env=self.env)
        self.assertEqual(s.expect("2\n"), "")
        self.assertEqual(s.proc.wait(timeout=20), 0)
        os.close(s.fd)


@unittest.skipUnless(os.environ.get("CALVIX_HOST"), "calvix-host is not built")
class HostAtATerminal(unittest.TestCase):
    """calvix-host edits its lines with the same libedit wrapper."""

    def test_editing_and_completion(self):
        s = Session(prog=os.environ["CALVIX_HOST"], env={"HOME": tempfile.gettempdir()})
        self.addCleanup(lambda: s.proc.poll() is None and s.proc.kill())
        s.expect("> ")
        s.send("ad\t")  # Tab completes add
        s.expect("add")
        s.send(" c1\r")
        s.expect("\n> ")
        s.send("set c1 StrInput 6*9\x087\r")  # erase the 9, type 7
        s.expect("\n> ")
        s.send("get c1 NumValue\r")
        self.assertEqual(s.expect("\n> "), "get c1 NumValue\nc1.NumValue = 42.0")
        s.send("\x04")
        self.assertEqual(s.proc.wait(timeout=20), 0)
        os.close(s.fd)


class Options(unittest.TestCase):
    def test_version(self):
        self.assertEqual(run("--version"), (0, "calvix %s\n" % VERSION, ""))

    def test_float_is_what_expres_returns(self):
        texts = ["7/2", "pi", "16777217", "1/3.0", "-0.0", "1e-46", "1e400", "-1e400",
                 "3.4028234663852886e38",  # the largest float
                 "3.4028235677973362e38",  # just below the rounding edge: still the largest float
                 "3.4028235677973366e38",  # at the edge: infinity
                 "2^(100*100)", "1e400-1e400", "(1", "7/0"]
        l = lib()
        code, out, _ = run("--float", *texts)
        self.assertEqual(code, 1)  # two of them fail
        for text, line in zip(texts, out.splitlines(), strict=True):
            with self.subTest(text=text):
                want = l.EXPRES(text.encode())
                got = ctypes.c_float(float(line)).value  # the line reads back to that float
                self.assertRegex(line, r"[.en]")
                if math.isnan(want):
                    self.assertTrue(math.isnan(got))
                else:
                    self.assertEqual(got, want)
                    self.assertEqual(math.copysign(1, got), math.copysign(1, want))

    def test_float_is_laid_out_as_python_repr(self):
        # A float's own shortest digits, positional for exponents -4 to 15.
        cases = {"200000": "200000.0", "1e15": "1000000000000000.0", "1e16": "1e+16", "0.0001": "0.0001",
                 "0.00001": "1e-05", "3.4028234663852886e38": "3.4028235e+38", "2^31": "2147483600.0"}
        code, out, _ = run("--float", *cases)
        self.assertEqual((code, out.splitlines()), (0, list(cases.values())))

    def test_float_and_check_report_failures_on_stderr(self):
        self.assertEqual(run("--float", "1+1", "(1"),
                         (1, "2.0\n0.0\n", "calvix: error 2: right parenthesis expected at column 3\n"))
        self.assertEqual(run("--check", "1+1", "", "sin 1"),
                         (1, "-1\n0\n0\n",
                          "calvix: error 5: syntax error at column 1\n"
                          "calvix: error 3: left parenthesis after func name expected at column 5\n"))
        self.assertEqual(run("--check", "1", "2.5"), (0, "-1\n-1\n", ""))

    def test_check_agrees_with_chkexpr(self):
        texts = ["1", "(1", "", "x = 1", "1e400", "ucase(ab", "cat(a, b)", "1\r"]
        l = lib()
        _, out, _ = run("--check", *texts)
        self.assertEqual(out.splitlines(), [str(l.CHKEXPR(t.encode())) for t in texts])

    def test_each_text_is_evaluated_once(self):
        # The library's EXPRES and CHKEXPR would each evaluate anew.
        self.assertEqual(run("--float", "n = n + 1", "n = n + 1", "n")[1], "1.0\n2.0\n2.0\n")
        self.assertEqual(run("--check", "n = n + 1", "n = n + 1")[0], 0)

    def test_options_read_standard_input_too(self):
        self.assertEqual(run("--float", stdin=b"pi\n1/0\n"),
                         (1, "3.1415927\n0.0\n", "calvix: error 6: int division by zero at column 4\n"))

    def test_usage_errors(self):
        for args in (["--float", "--check"], ["--check", "--float", "1"], ["--bogus"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (2, ""))
                self.assertTrue(err.startswith("calvix: "), err)
        # Repeating an option is harmless.
        self.assertEqual(run("--float", "--float", "1")[:2], (0, "1.0\n"))


if __name__ == "__main__":
    unittest.main()
