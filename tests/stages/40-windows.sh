# SPDX-License-Identifier: MIT
# calvix.dll and calvix.exe for x64 and x86, cross-built with mingw-w64 and
# checked under Wine against the native build.
set -euo pipefail
top=$CALVIX_TOP
# shellcheck source=../windows/wine.sh
source "$top/tests/windows/wine.sh"
winedeps
winebuilds

# Dropped next to a workbook, the binaries must need nothing that Windows
# does not have but calvix.dll itself: the runtimes are linked in.
for f in "$top"/build-windows/x*/bin/*.dll "$top"/build-windows/x*/bin/*.exe; do
  extra=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\tDLL Name: //p' | tr A-Z a-z |
    grep -vx 'kernel32.dll\|msvcrt.dll\|calvix.dll' || true)
  if [ -n "$extra" ]; then
    echo "${f#$top/} needs" $extra >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
winestart "$tmp"

"$native/bin/calvix-win-expect" >"$tmp/expect.txt"
for arch in x64 x86; do
  bin=$top/build-windows/$arch/bin
  (cd "$bin" && winerun -i "$tmp/expect.txt" ./calvix-dll-test.exe)
  (cd "$bin" && winerun ./calvix-linked-test.exe)
  echo "== calvix.exe $arch: the calvix tool's contract, then what only Windows input has"
  CALVIX_EXE=$bin/calvix.exe CALVIX_TOOL=$top/tests/windows/wine_calvix.py CALVIX_LIB=$native/lib/libcalvix.so \
    python3 "$top/tests/tool/test_calvix_tool.py"
  CALVIX_EXE=$bin/calvix.exe CALVIX_NATIVE=$native/bin/calvix python3 "$top/tests/windows/test_calvix_exe.py"
done

# No Office here: the VBA module must at least declare the exports the
# client above called, with the types it called them with.
python3 "$top/tests/windows/check_vba.py" "$top/examples/vba/Calvix.bas" "$top/lib/exports.txt"
