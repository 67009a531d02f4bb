# SPDX-License-Identifier: MIT
# The threads test under ThreadSanitizer: several threads hammer the exports,
# and any access to the engine that the exports' lock does not serialise is
# a report, which fails the test; eight threads on eight engines of their
# own run beside them, and anything those engines shared would be one too.
set -euo pipefail
need cmake g++ libgtest-dev libgmock-dev libpng-dev libmicrohttpd-dev nlohmann-json3-dev python3
dir=$CALVIX_TOP/build-tsan
flags=-fsanitize=thread
cmake -S "$CALVIX_TOP" -B "$dir" -DCALVIX_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
# Only what the test needs: the library and the test itself.
cmake --build "$dir" -j "$CALVIX_JOBS" --target threads_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# ThreadSanitizer needs a memory layout that high address randomisation
# breaks on recent kernels; without randomisation it always has it.
norand=
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  norand="setarch $(uname -m) -R"
fi
$norand ctest --test-dir "$dir" --output-on-failure -R '^Threads\.'
# The Studio's server answers on a pool of threads that share one session
# (no such test when calvix-host is built without it).
cmake --build "$dir" -j "$CALVIX_JOBS" --target calvix-host calvix
$norand ctest --test-dir "$dir" --output-on-failure --no-tests=ignore -R '^studio\.'
