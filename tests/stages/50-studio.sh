# SPDX-License-Identifier: MIT
# Calvix Studio end to end: calvix-host --serve driven by a real headless
# browser, Debian's chromium through npm's playwright-core (told to use that
# chromium: no browser is ever downloaded). Also writes the screenshot the
# README shows, to build/studio.png.
set -euo pipefail
need cmake g++ libpng-dev libmicrohttpd-dev nlohmann-json3-dev python3 chromium
# Node.js and npm come with the machine; Debian's are the fallback.
command -v node >/dev/null || need nodejs
command -v npm >/dev/null || need npm
build "$CALVIX_TOP/build" -DCALVIX_TESTS=ON
cd "$CALVIX_TOP/tests/studio"
npm ci --no-audit --no-fund --ignore-scripts >/dev/null
CALVIX_HOST=$CALVIX_TOP/build/bin/calvix-host CALVIX_STUDIO_SHOT=$CALVIX_TOP/build/studio.png \
  timeout 420 node --test --test-concurrency=1 --test-reporter=spec studio.test.mjs pages.test.mjs designer.test.mjs
