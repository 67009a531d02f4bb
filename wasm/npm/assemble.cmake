# SPDX-License-Identifier: MIT
# The npm package's modules: core.js with each module's loading lines.
file(READ ${NPM}/core.js core)
file(READ ${NPM}/esm.js esm)
file(READ ${NPM}/cjs.js cjs)
file(WRITE ${OUT}/index.mjs "${core}\n${esm}")
file(WRITE ${OUT}/index.cjs "'use strict';\n${core}\n${cjs}")
file(COPY ${NPM}/index.d.ts ${NPM}/README.md ${TOP}/LICENSE DESTINATION ${OUT})
