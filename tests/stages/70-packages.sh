# SPDX-License-Identifier: MIT
# The Debian packages: made by ./dev deb, lintian clean of errors, installed
# on this machine with apt-get, used from the installed files only (a C and
# a C++ consumer built with pkg-config and find_package, the tools, the
# Studio's page, the Python module), then removed.
set -euo pipefail
top=$CALVIX_TOP
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
need cmake g++ pkg-config python3 python3-dev lintian dpkg-dev file
dir=$top/build-deb
"$top/dev" deb >/dev/null
packages=(libcalvix1 libcalvix-dev calvix python3-calvix)

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$dir"/*.deb

tmp=$(mktemp -d)
remove() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap remove EXIT
echo "== apt-get install ./*.deb"
(cd "$dir" && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
  ./*.deb >/dev/null)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" | grep -q 'install ok installed' || { echo "$p is not installed" >&2; exit 1; }
done

# Nothing of a build tree may be found: a clean environment, a scratch folder.
clean=(env -i PATH=/usr/bin:/bin HOME="$tmp" LANG=C.UTF-8)
cd "$tmp"
fail() { echo "70-packages: $*" >&2; exit 1; }
expect() {  # expect WANT CMD...: CMD's output is WANT
  local got
  got=$("${@:2}") || fail "$2 failed"
  [ "$got" = "$1" ] || fail "$(printf '%s gave\n%s\ninstead of\n%s' "${*:2}" "$got" "$1")"
}

echo "== a C client with pkg-config"
[ "$("${clean[@]}" pkg-config --modversion calvix)" = "$(sed -n 's/^project(calvix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")" ] ||
  fail "pkg-config gives another version"
"${clean[@]}" cc -o pcclient "$top/tests/install/client/client.c" $("${clean[@]}" pkg-config --cflags --libs calvix)
want=$'3.14159274 -1 13\n0 0 2'
expect "$want" "${clean[@]}" ./pcclient 'x = 2*pi, x/2' '(1'

echo "== a C and a C++ client with find_package"
"${clean[@]}" cmake -S "$top/tests/packages/consumer" -B consumer >/dev/null
"${clean[@]}" cmake --build consumer >/dev/null
expect "$want" "${clean[@]}" consumer/cclient 'x = 2*pi, x/2' '(1'
expect "$want" "${clean[@]}" consumer/cstatic 'x = 2*pi, x/2' '(1'
expect $'int 64\ndouble 16777217.050000001\nerror 5: syntax error at offset 3' \
  "${clean[@]}" consumer/cxxclient '2^3^2' '16777217 + 0.05' 'r +* 2'
# The static library is in two of them, the third loads the installed one.
for exe in cxxclient cstatic; do
  ! ldd consumer/$exe | grep -q libcalvix || fail "$exe loads libcalvix.so"
done
ldd consumer/cclient | grep -q "libcalvix.so.1 => /\(usr/\)\?lib/" || fail "cclient does not load the installed libcalvix.so.1"

echo "== the tools"
ver=$("${clean[@]}" pkg-config --modversion calvix)
expect "calvix $ver" "${clean[@]}" calvix --version
expect $'64\n2' "${clean[@]}" calvix '2^3^2' '10/4'
expect $'c1.NumValue = 3.1415927\nc1.IsNumExpr = True' "${clean[@]}" calvix-host --script /dev/stdin <<'SCRIPT'
add c1 10 10
set c1 StrInput x = 2*pi, x/2
get c1 NumValue
get c1 IsNumExpr
SCRIPT
"${clean[@]}" man -w calvix >/dev/null 2>&1 || [ -f /usr/share/man/man1/calvix.1.gz ] || fail "no manual page"
if [ -f /usr/share/calvix/studio/index.html ]; then
  echo "== the Studio's page, from /usr/share/calvix/studio"
  "${clean[@]}" python3 - <<'PY'
import http.client, subprocess, urllib.parse
p = subprocess.Popen(["calvix-host", "--serve", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
try:
    u = urllib.parse.urlsplit(p.stdout.readline().decode().strip())
    c = http.client.HTTPConnection("127.0.0.1", u.port, timeout=30)
    c.request("GET", "/?" + u.query)
    r = c.getresponse()
    assert r.status == 200 and b"Studio" in r.read(), r.status
finally:
    p.terminate()
    p.wait(timeout=30)
PY
fi

echo "== the Python module, in the system's python3"
expect $'3.5\n16777217.0' "${clean[@]}" /usr/bin/python3 -I -c \
  'import calvix; print(calvix.expres("7.0/2")); print(calvix.Engine().eval("16777217"))'

echo "== apt-get purge"
trap - EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${packages[@]}" >/dev/null
for f in /usr/bin/calvix /usr/include/calvix.h /usr/lib/python3/dist-packages/calvix; do
  [ ! -e "$f" ] || fail "$f is still there after the purge"
done
[ -z "$(ls /usr/lib/*/libcalvix* 2>/dev/null)" ] || fail "a libcalvix is still there after the purge"
rm -rf "$tmp"
echo "== packages: made, clean, installed, used and removed"
