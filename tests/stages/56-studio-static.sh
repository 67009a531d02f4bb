# SPDX-License-Identifier: MIT
# Calvix Studio as a static page: the Studio's browser tests on the WebAssembly page served by a plain static file server, and the page held to calvix-host --serve.
set -euo pipefail
need cmake g++ libpng-dev libmicrohttpd-dev nlohmann-json3-dev python3 chromium
command -v node >/dev/null || need nodejs
command -v npm >/dev/null || need npm
# calvix-host --serve is the reference the page is held to.
configure "$CALVIX_TOP/build" -DCALVIX_TESTS=ON
say "building calvix-host in build"
cmake --build "$CALVIX_TOP/build" -j "$CALVIX_JOBS" --target calvix-host >/dev/null
wasmbuild >/dev/null
dir=$CALVIX_TOP/build-wasm/studio
wasm=$dir/calvix-studio.wasm
echo "the Studio's module: $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped; its runtime $(stat -c %s "$dir/calvix-studio.js") bytes"
cd "$CALVIX_TOP/tests/studio"
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
# pages.test.mjs is the server's alone (the one-time address, one session in two tabs).
CALVIX_STUDIO_STATIC=$dir CALVIX_HOST=$CALVIX_TOP/build/bin/calvix-host CALVIX_STUDIO_SHOT=$CALVIX_TOP/build-wasm/studio-static.png \
  timeout 420 node --test --test-concurrency=1 --test-reporter=spec studio.test.mjs designer.test.mjs static.test.mjs
