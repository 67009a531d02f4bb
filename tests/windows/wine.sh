# SPDX-License-Identifier: MIT
# What the Wine stages share; they source it after CALVIX_TOP and need()
# are set (./dev). The functions set the shell's own state on purpose:
# `native` names the native build, WINEPREFIX and its EXIT trap the Wine
# that is the stage's alone.

# winedeps [PACKAGE...]: what every Wine stage needs, and these. 32-bit
# Wine is a package of the i386 architecture; that is added once.
winedeps() {
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -q >/dev/null
  fi
  need cmake g++ libgtest-dev libgmock-dev libpng-dev python3 "$@" \
    g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 wine wine64 wine32:i386
}

# winebuilds: the native side in $native, whose libcalvix.so answers and
# whose tool sets the contract (normally the build of 10-build.sh, which
# leaves this a no-op), then the README's cross-build into build-windows/.
winebuilds() {
  native=${CALVIX_NATIVE_BUILD:-$CALVIX_TOP/build}
  cmake -S "$CALVIX_TOP" -B "$native" -DCALVIX_TESTS=ON >/dev/null
  cmake --build "$native" -j "$CALVIX_JOBS" --target calvix calvix-tool calvix-win-expect >/dev/null
  "$CALVIX_TOP/dev" windows >/dev/null
}

# winestart DIR: a Wine of the stage's own in DIR/prefix, which goes with
# DIR when the stage exits. Its server is ours alone, so ending it ends
# everything it runs; one server serves every run, not a start and a
# shutdown per run.
winestart() {
  export WINEPREFIX=$1/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  # shellcheck disable=SC2064  # DIR is fixed now, not when the trap runs
  trap "wineserver -k 2>/dev/null || true; rm -rf '$1'" EXIT
  mkdir "$WINEPREFIX"
  wineserver -p
  wine wineboot --init >/dev/null 2>&1
}

# winerun [-i FILE] PROGRAM [ARG...]: wine PROGRAM with FILE (or nothing)
# as its standard input, tried again when Wine could not start it at all
# (tests/windows/winerun.py says when). The output is passed on when the
# program has ended.
winerun() {
  local in=/dev/null
  if [ "$1" = -i ]; then in=$2; shift 2; fi
  python3 "$CALVIX_TOP/tests/windows/winerun.py" "$@" <"$in"
}
