#!/bin/sh
# SPDX-License-Identifier: MIT
# The dynamic symbol tables hold the interfaces and nothing else:
# libstandin.so its C calls, the test control exactly its export list.
# usage: exports.sh LIBSTANDIN LIBTESTCTL
set -eu
fail=0
defined() { nm -D --defined-only "$1" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ { print $3 }' | sed 's/@.*//' | sort -u; }

extra=$(defined "$1" | grep -Ev '^(moddescribe|LoadLibrary16|FreeLibrary16|GetProcAddress16|SetWindowPos|BeginPaint|EndPaint|LoadBitmap|GetObject|DeleteObject|CreateCompatibleDC|SelectObject|BitBlt|DeleteDC|VBRegisterModel|VBDerefControl|VBDerefHsz|VBGetMode|VBDefControlProc|host_[a-z_]+)$' || true)
if [ -n "$extra" ]; then
  echo "$1 exports more than its interface:"; echo "$extra"; fail=1
fi
got=$(defined "$2" | tr '\n' ' ')
want="TESTCTLPROC TESTCTL_STATE VBINITCC VBTERMCC WEP "
if [ "$got" != "$want" ]; then
  echo "$2 exports '$got', not '$want'"; fail=1
fi
exit $fail
