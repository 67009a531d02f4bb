# SPDX-License-Identifier: MIT
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report aborts the test that caused it:
# nothing is recovered from, so a finding cannot scroll past as a warning.
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev libpng-dev python3 python3-dev libmicrohttpd-dev nlohmann-json3-dev
dir=$CALVIX_TOP/build-asan
build "$dir" -DCALVIX_TESTS=ON -DCALVIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
# abort_on_error gives a core-style stop instead of a plain exit code, and
# halt_on_error keeps UBSan from carrying on after its first report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ctest --test-dir "$dir" --output-on-failure -j "$CALVIX_JOBS"
