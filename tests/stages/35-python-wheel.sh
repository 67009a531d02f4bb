# SPDX-License-Identifier: MIT
# The Python package as users get it: the wheel that `pip install .` makes,
# built offline with Debian's pip, setuptools and wheel, installed into a
# fresh venv of Debian's python3, by `pip install .` into a venv that sees
# Debian's packages, and into a venv of the python3 first on PATH (a pyenv
# one on the CI machine; skipped when there is none). The Python tests and
# docs/python.md's examples run in each, from outside the source tree, with
# every libcalvix.so on the machine hidden: the wheel must need none.
set -euo pipefail
need g++ python3 python3-dev python3-pip python3-setuptools python3-wheel python3-venv binutils unzip
top=$CALVIX_TOP
sys=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
version=$(sed -n 's/^project(calvix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
pipq=(--no-build-isolation --no-index --no-cache-dir -q)

echo "== the wheel, built with $($sys --version)"
(cd "$top" && "$sys" -m pip wheel "${pipq[@]}" --no-deps --wheel-dir "$tmp/dist" .)
wheel=$(echo "$tmp"/dist/calvix-*.whl)
unzip -q "$wheel" -d "$tmp/unpacked"
(cd "$tmp/unpacked" && find calvix -type f | sort)
if readelf -d "$tmp"/unpacked/calvix/_calvix.*.so | grep -i 'NEEDED.*calvix'; then
  echo "35-python-wheel: the extension needs a library of Calvix's" >&2
  exit 1
fi

# Out of the tree: the test file alone in a folder of its own.
mkdir "$tmp/run"
cp "$top/tests/python/test_calvix.py" "$top/tests/api/check_doc.py" "$top/docs/python.md" "$tmp/run/"

# Every libcalvix.so on this machine (other builds, an install, a package)
# is hidden behind an empty file in a mount namespace of the tests' own,
# so that nothing could load one; without the right to make one, the tests
# still check that the process maps none.
hide=
if unshare --mount --propagation private true 2>/dev/null; then
  hide=yes
else
  echo "35-python-wheel: cannot make a mount namespace; libcalvix files stay in reach" >&2
fi

# runtests NAME PYTHON: the tests with PYTHON (a venv's), from $tmp/run.
runtests() {
  local name=$1 py=$2
  echo "== $name: $("$py" -c 'import sys; print(sys.version.split()[0], sys.prefix)')"
  # Found inside, just before: a package may be installed meanwhile.
  local script='
    find / -xdev \( -path /proc -o -path /sys \) -prune -o -name "libcalvix.so*" -type f -print 2>/dev/null >libs
    while IFS= read -r f; do mount --bind /dev/null "$f" 2>/dev/null || ! [ -e "$f" ] || exit 1; done <libs
    "$PY" -c "import ctypes, sys
names = [\"libcalvix.so.1\", \"libcalvix.so\"] + open(\"libs\").read().split()
for n in names:
    try:
        ctypes.CDLL(n)
    except OSError:
        continue
    sys.exit(\"a libcalvix loads: \" + n)
print(\"%d libcalvix files hidden: none loads\" % (len(names) - 2))" || exit 1
    "$PY" test_calvix.py && exec "$PY" check_doc.py python.md'
  if [ -n "$hide" ]; then
    (cd "$tmp/run" && env -u PYTHONPATH -u CALVIX_LIBRARY PY="$py" CALVIX_VERSION="$version" \
      unshare --mount --propagation private sh -c "$script")
  else
    (cd "$tmp/run" && env -u PYTHONPATH -u CALVIX_LIBRARY CALVIX_VERSION="$version" "$py" test_calvix.py &&
      "$py" check_doc.py python.md)
  fi
}

"$sys" -m venv "$tmp/debian"
"$tmp/debian/bin/pip" install --no-index --no-cache-dir -q "$wheel"
runtests "the wheel in a venv of Debian's python3" "$tmp/debian/bin/python"

# pip install . as the README says: a venv that sees Debian's setuptools and
# wheel builds from the source tree with nothing downloaded.
"$sys" -m venv --system-site-packages "$tmp/fromtree"
(cd "$top" && "$tmp/fromtree/bin/pip" install "${pipq[@]}" .)
runtests "pip install . in a venv of Debian's python3" "$tmp/fromtree/bin/python"

first=$(command -v python3 || true)
other=$([ -n "$first" ] && "$first" -c 'import sys; print(sys.executable)' || true)
if [ -z "$other" ] || [ "$(readlink -f "$other")" = "$(readlink -f "$sys")" ]; then
  echo "== no python3 but Debian's on PATH: the pyenv run is skipped"
  exit 0
fi
"$other" -m venv "$tmp/other"
if ! "$tmp/other/bin/pip" install --no-index --no-cache-dir -q "$wheel" 2>"$tmp/pip.err"; then
  # Another Python version: its own wheel, if it has the tools to build one.
  echo "== $other takes no $(basename "$wheel"); building one for it"
  if ! (cd "$top" && "$other" -m pip wheel "${pipq[@]}" --no-deps --wheel-dir "$tmp/dist-other" .); then
    echo "== $other cannot build a wheel offline (no setuptools or wheel): the pyenv run is skipped"
    exit 0
  fi
  "$tmp/other/bin/pip" install --no-index --no-cache-dir -q "$tmp"/dist-other/calvix-*.whl
fi
runtests "the wheel in a venv of $other" "$tmp/other/bin/python"
