# SPDX-License-Identifier: MIT
"""Every `$ command` of README.md, docs/*.md and the man pages, run, and
what it prints compared with what the page shows.

A page shows a command as a line `$ COMMAND` in a code block (a man page:
between .nf and .fi), followed by what it prints. Three kinds of block
also show what is typed:
- `$ calvix` alone is the calculator at a terminal: lines after the
  prompt `calvix> ` are typed (`^D` is Ctrl-D), the rest is shown;
- `$ ... calvix-host` without a script: lines that begin with one of its
  commands are typed, the rest are printed;
- `$ ... python3`: lines after `>>> ` are typed into the interpreter.
Commands run in a scratch folder with build/bin, build/lib and
build/python pointing at this build; standard error goes with standard output.
"""

import code
import contextlib
import fcntl
import glob
import io
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

SOURCE = os.environ["CALVIX_SOURCE"]
BIN = os.environ["CALVIX_BIN"]
LIB = os.environ["CALVIX_LIBDIR"]
PYDIR = os.environ.get("CALVIX_PYDIR") or os.path.join(SOURCE, "build", "python")
PROMPT = "calvix> "


def markdown_blocks(text):
    """The code blocks of a markdown page: (first line number, lines)."""
    blocks, cur, start, fenced = [], None, 0, False
    for n, line in enumerate(text.split("\n"), 1):
        if line.startswith("```"):
            if fenced:
                blocks.append((start, cur))
                cur, fenced = None, False
            else:
                cur, start, fenced = [], n + 1, True
            continue
        if fenced:
            cur.append(line)
        elif line.startswith("    ") or (cur is not None and line == ""):
            if cur is None:
                cur, start = [], n
            cur.append(line[4:])
        elif cur is not None:
            blocks.append((start, cur))
            cur = None
    if cur is not None:
        blocks.append((start, cur))
    return [(s, trimmed(b)) for s, b in blocks]


def trimmed(lines):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def untroff(line):
    line = line.replace("\\-", "-").replace("\\(mu", "\u00d7").replace("\\e", "\\")
    return re.sub(r"\\\\", lambda m: "\\", line)


def man_blocks(text):
    blocks, cur, start = [], None, 0
    for n, line in enumerate(text.split("\n"), 1):
        if line.startswith(".nf"):
            cur, start = [], n + 1
        elif line.startswith(".fi"):
            blocks.append((start, cur))
            cur = None
        elif cur is not None and not line.startswith("."):
            cur.append(untroff(line))
    return blocks


def examples(lines):
    """The `$ ` commands of a block, each with the lines that follow it."""
    out, cur = [], None
    for i, line in enumerate(lines):
        if line.startswith("$ "):
            cur = (i, line[2:], [])
            out.append(cur)
        elif cur is not None:
            cur[2].append(line)
    return [(i, cmd, trimmed(rest)) for i, cmd, rest in out]


def localised(cmd):
    """The command with build/ meaning this build."""
    cmd = re.sub(r"(?<![\w/.])build/python\b", PYDIR, cmd)
    cmd = re.sub(r"(?<![\w/.])build/bin/", BIN + "/", cmd)
    return re.sub(r"(?<![\w/.])build/lib/", LIB + "/", cmd)


def environment(scratch):
    env = dict(os.environ, PATH=BIN + os.pathsep + os.environ["PATH"], HOME=scratch, CALVIX_HISTORY="",
               TERM="xterm", LC_ALL="C.UTF-8")
    env.pop("CALVIX_LIBRARY", None)
    return env


def shell(cmd, scratch, stdin=""):
    p = subprocess.run(["sh", "-c", cmd], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, cwd=scratch, env=environment(scratch), timeout=120)
    return p.stdout


def host_commands():
    out = subprocess.run([os.path.join(BIN, "calvix-host")], input="help\n", capture_output=True,
                         text=True, timeout=60).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


def calculator(shown, scratch):
    """Type the prompted lines into calvix at a terminal; the screen."""
    master, slave = os.openpty()
    proc = subprocess.Popen([os.path.join(BIN, "calvix")], stdin=slave, stdout=slave, stderr=slave,
                            cwd=scratch, env=environment(scratch), start_new_session=True, close_fds=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    screen = ""

    def read_until(done, deadline=20.0):
        nonlocal screen
        end = time.time() + deadline
        while not done() and time.time() < end:
            r, _, _ = select.select([master], [], [], 0.1)
            if r:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                screen += chunk.decode("utf-8", "replace").replace("\r", "")

    try:
        for line in shown:
            if not line.startswith(PROMPT):
                continue
            typed = line[len(PROMPT):]
            prompts = screen.count(PROMPT) + 1
            read_until(lambda: screen.count(PROMPT) >= prompts)
            while termios.tcgetattr(master)[3] & termios.ICANON:  # the editor has the terminal
                time.sleep(0.01)
            os.write(master, b"\x04" if typed == "^D" else typed.encode() + b"\r")
        proc.wait(timeout=20)
        read_until(lambda: False, 0.2)
    finally:
        if proc.poll() is None:
            proc.kill()
        os.close(master)
    return re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", screen)


def interpreter(cmd, typed):
    """The printed values of the lines typed after >>>, as the interpreter
    shows them."""
    driver = (
        "import code, sys\n"
        "i = code.InteractiveInterpreter()\n"
        "for line in sys.argv[1:]:\n"
        "    i.runsource(line, '<stdin>', 'single')\n")
    assigns = dict(re.findall(r"(\w+)=(\S+)", cmd.rsplit("python3", 1)[0]))
    env = dict(os.environ, **assigns)
    p = subprocess.run([sys.executable, "-c", driver, *typed], capture_output=True, text=True, env=env,
                       timeout=60)
    return p.stdout + p.stderr


def pages():
    found = [(p, markdown_blocks) for p in [os.path.join(SOURCE, "README.md")] +
             sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))]
    found += [(p, man_blocks) for p in sorted(glob.glob(os.path.join(SOURCE, "docs", "man", "*.1")))]
    return found


class Pages(unittest.TestCase):
    def test_every_command_prints_what_the_page_shows(self):
        hostcmds = host_commands()
        count = 0
        for path, blocks in pages():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for start, lines in blocks(text):
                for i, cmd, shown in examples(lines):
                    where = "%s:%d: $ %s" % (os.path.relpath(path, SOURCE), start + i, cmd)
                    count += 1
                    with self.subTest(where), tempfile.TemporaryDirectory() as scratch:
                        self.check(localised(cmd), shown, scratch, hostcmds, where)
        self.assertGreater(count, 10)

    def check(self, cmd, shown, scratch, hostcmds, where):
        if cmd.strip() == "calvix":
            want = "\n".join(shown)
            got = calculator(shown, scratch)
            self.assertEqual(got.rstrip("\n"), want, where)
        elif cmd.rstrip().endswith("python3"):
            typed = [l[4:] for l in shown if l.startswith(">>> ")]
            want = "".join(l + "\n" for l in shown if not l.startswith(">>> "))
            self.assertEqual(interpreter(cmd, typed), want, where)
        elif "<<'EOF'" in cmd:
            end = shown.index("EOF")
            stdin = "".join(l + "\n" for l in shown[:end])
            want = "".join(l + "\n" for l in shown[end + 1:])
            self.assertEqual(shell(cmd.replace("<<'EOF'", ""), scratch, stdin), want, where)
        elif re.search(r"calvix-host\s*$", cmd):
            typed = [l for l in shown if l.split() and l.split()[0] in hostcmds]
            want = "".join(l + "\n" for l in shown if l not in typed)
            self.assertEqual(shell(cmd, scratch, "".join(l + "\n" for l in typed)), want, where)
        else:
            self.assertEqual(shell(cmd, scratch), "".join(l + "\n" for l in shown), where)


if __name__ == "__main__":
    unittest.main()
