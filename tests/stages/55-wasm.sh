# SPDX-License-Identifier: MIT
# The WebAssembly build: the npm package packed, installed and held to the native calvix tool, with its types, README and a browser.
set -euo pipefail
need cmake g++ libpng-dev python3 chromium
command -v node >/dev/null || need nodejs
command -v npm >/dev/null || need npm
# The native tools are the reference the WebAssembly builds are held to.
configure "$CALVIX_TOP/build" -DCALVIX_TESTS=ON
say "building calvix and calvix-host in build"
cmake --build "$CALVIX_TOP/build" -j "$CALVIX_JOBS" --target calvix-tool calvix-host >/dev/null
wasmbuild >/dev/null
out=$CALVIX_TOP/build-wasm/pack
rm -rf "$out" && mkdir -p "$out"
(cd "$out" && npm pack --silent "$CALVIX_TOP/build-wasm/npm" >/dev/null)
ls -l "$out"/calvix-*.tgz "$CALVIX_TOP"/build-wasm/npm/calvix.wasm
cd "$CALVIX_TOP/tests/wasm"
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
CALVIX_TOOL=$CALVIX_TOP/build/bin/calvix CALVIX_PACKAGE=$CALVIX_TOP/build-wasm/npm CALVIX_TARBALL=$(ls "$out"/calvix-*.tgz) \
  CALVIX_HOST=$CALVIX_TOP/build/bin/calvix-host CALVIX_HOST_WASM=$CALVIX_TOP/build-wasm/bin/calvix-host.js \
  timeout 600 node --test --test-concurrency=1 --test-reporter=spec engine.test.mjs package.test.mjs host.test.mjs
