# SPDX-License-Identifier: MIT
# A short run of every fuzz target: the seed corpus (regression cases
# included) and a few seconds of new inputs each. Long runs: fuzz/run -t.
set -euo pipefail
need cmake clang libclang-rt-14-dev libpng-dev nlohmann-json3-dev
"$CALVIX_TOP/fuzz/run" -t "${CALVIX_FUZZ_SECONDS:-30}"
