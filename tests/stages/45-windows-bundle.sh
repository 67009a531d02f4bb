# SPDX-License-Identifier: MIT
# calvix-VERSION-windows.zip as a Windows user gets it: unpacked, its files
# as its README lists them, the MSVC import libraries listing every export,
# and under Wine its calvix.dll and calvix.exe checked against the native
# build and programs built with its header and each of its import
# libraries run.
set -euo pipefail
top=$CALVIX_TOP
# shellcheck source=../windows/wine.sh
source "$top/tests/windows/wine.sh"
winedeps llvm
winebuilds
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$top/build-windows/x64/CMakeCache.txt")
zip=$top/build-windows/calvix-$version-windows.zip

tmp=$(mktemp -d)
winestart "$tmp"
(cd "$tmp" && cmake -E tar xf "$zip")
b=$tmp/calvix-$version-windows
[ -d "$b" ] || { echo "$zip holds no calvix-$version-windows folder" >&2; exit 1; }

echo "== the import libraries for Microsoft's linker list every export"
python3 "$top/tests/windows/check_implib.py" "$top/lib/exports.txt" "$b"

"$native/bin/calvix-win-expect" >"$tmp/expect.txt"
for arch in x64:x86_64 x86:i686; do
  dir=$b/${arch%%:*}
  cc=${arch#*:}-w64-mingw32-gcc
  flags=
  [ "${arch%%:*}" = x86 ] && flags="-msse2 -mfpmath=sse"
  echo "== ${arch%%:*}: the unpacked calvix.dll against the native library"
  # The test client loads calvix.dll from its own folder, as a Declare does.
  cp "$top/build-windows/${arch%%:*}/bin/calvix-dll-test.exe" "$dir/"
  (cd "$dir" && winerun -i "$tmp/expect.txt" ./calvix-dll-test.exe)
  echo "== ${arch%%:*}: programs built with include/calvix.h and each import library"
  for implib in libcalvix.dll.a calvix.lib; do
    echo "-- $implib"
    # shellcheck disable=SC2086
    $cc $flags -O2 -I"$b/include" "$top/tests/windows/linked.c" "$dir/$implib" -o "$dir/linked-${implib%%.*}.exe"
    (cd "$dir" && winerun "./linked-${implib%%.*}.exe")
  done
  echo "== ${arch%%:*}: the unpacked calvix.exe"
  CALVIX_EXE=$dir/calvix.exe CALVIX_TOOL=$top/tests/windows/wine_calvix.py CALVIX_LIB=$native/lib/libcalvix.so \
    python3 "$top/tests/tool/test_calvix_tool.py"
  CALVIX_EXE=$dir/calvix.exe CALVIX_NATIVE=$native/bin/calvix python3 "$top/tests/windows/test_calvix_exe.py"
done
python3 "$top/tests/windows/check_vba.py" "$b/Calvix.bas" "$top/lib/exports.txt"
