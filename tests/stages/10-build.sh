# SPDX-License-Identifier: MIT
# The normal build and the whole test suite.
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev libpng-dev python3
# The interactive calvix edits lines with libedit; the install test builds
# a client with pkg-config and checks the man pages with groff.
need libedit-dev pkg-config groff-base
# The Python package: the interpreter's headers, and mypy for its stub.
need python3-dev python3-mypy
# calvix-host --serve: the HTTP server, its JSON.
need libmicrohttpd-dev nlohmann-json3-dev
# The locale test needs a locale whose decimal separator is a comma.
need locales
# The portable number-text path is tested against the C++ library's own.
need libfast-float-dev libfmt-dev
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
build "$CALVIX_TOP/build" -DCALVIX_TESTS=ON
ctest --test-dir "$CALVIX_TOP/build" --output-on-failure -j "$CALVIX_JOBS"
