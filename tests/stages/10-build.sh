# The normal build and the whole test suite.
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev libpng-dev python3
build "$CALVIX_TOP/build" -DCALVIX_TESTS=ON
ctest --test-dir "$CALVIX_TOP/build" --output-on-failure -j "$CALVIX_JOBS"
