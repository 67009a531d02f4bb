#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Seed corpus for the engine fuzzers, from the tests' own texts.

Every C string literal that opens a case ({"text", ...}) or is passed to
ev(...), EXPRES(...) or CHKEXPR(...) in tests/engine and tests/lib becomes
one file of fuzz/corpus/engine, named by its content's hash. Files already
there (regression cases among them) are kept. Run it again when the tests
gain cases: ./fuzz/seeds.py
"""
import ast
import hashlib
import pathlib
import re

top = pathlib.Path(__file__).resolve().parent.parent
out = top / "fuzz" / "corpus" / "engine"
sources = sorted((top / "tests" / "engine").glob("*.cpp")) + sorted((top / "tests" / "lib").glob("*.cpp"))
literal = r'"((?:[^"\\\n]|\\.)*)"'
pattern = re.compile(r'(?:\{|\bev\(|\bEXPRES\(|\bCHKEXPR\()\s*' + literal)


def decode(body):
    # C and Python agree on the escapes these tests use (\t \n \r \" \\ \xHH).
    return ast.literal_eval('b"' + body + '"')


def main():
    out.mkdir(parents=True, exist_ok=True)
    texts = set()
    for src in sources:
        for m in pattern.finditer(src.read_text(encoding="utf-8")):
            texts.add(decode(m.group(1)))
    new = 0
    for t in sorted(texts):
        path = out / hashlib.sha1(t).hexdigest()[:16]
        if not path.exists():
            path.write_bytes(t)
            new += 1
    print("%d texts from %d files, %d new in %s" % (len(texts), len(sources), new, out.relative_to(top)))


if __name__ == "__main__":
    main()
