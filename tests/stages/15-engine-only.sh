# SPDX-License-Identifier: MIT
# The engine-only library (-DCALVIX_ENGINE_ONLY=ON): the same engine, API,
# export, tool and Python tests as the full build, and its ldd showing the
# C and C++ runtimes only (lib.engine_only_needs).
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev python3 libedit-dev pkg-config
# The exports' locale test needs a locale whose decimal separator is a comma.
need locales
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
dir=$CALVIX_TOP/build-engine
build "$dir" -DCALVIX_ENGINE_ONLY=ON -DCALVIX_TESTS=ON
# ./dev run builds the full tools; stage 10 runs that test.
ctest --test-dir "$dir" --output-on-failure -j "$CALVIX_JOBS" -E '^tool\.devrun$'
# The ldd check is there, not skipped for want of its conditions.
ctest --test-dir "$dir" -N -R '^lib\.engine_only_needs$' | grep -q 'Total Tests: 1' ||
  { echo "15-engine-only: no lib.engine_only_needs test" >&2; exit 1; }
