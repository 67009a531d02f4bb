// SPDX-License-Identifier: MIT
// The Node rows of docs/performance.md: the npm package's evaluate() on the
// benchmark formulas f1-f6, beside native EXPRES (calvix_bench, run in the
// same go) and the two npm evaluators people reach for, mathjs.evaluate
// and expr-eval's Parser.evaluate. Nanoseconds a call, the best of fifteen
// rounds, and each figure as a ratio to native EXPRES. Then compiled
// programs run with their variables set by name or by handle.
//   node bench/node.mjs [build/bin/calvix_bench] [build-wasm/npm]
// mathjs and expr-eval come from tests/wasm (npm ci there).
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = join(dirname(fileURLToPath(import.meta.url)), '..');
const benchexe = process.argv[2] ?? join(top, 'build', 'bin', 'calvix_bench');
const pkg = process.argv[3] ?? join(top, 'build-wasm', 'npm');
const req = createRequire(join(top, 'tests', 'wasm', 'package.json'));
const calvix = req(join(pkg, 'index.cjs'));
const { evaluate: mathjs } = req('mathjs');
const { Parser } = req('expr-eval');

const formulas = {
  f1: '1+2',
  f2: '(1+2)*(3+4)-5/6',
  f3: '2*3.14159*sin(0.5)+sqrt(16)/4',
  f4: '((((1.5+2.5)*3.5)-4.5)/5.5)^2+exp(0.1)-cos(0.2)*tan(0.3)',
  f5: '1.25*2+'.repeat(50) + '1',
  f6: '-(-(-(-(-(-3)))))*2^10',
};

// calvix_bench prints its own table; the EXPRES column of its first one.
const out = execFileSync(benchexe, ['--benchmark_filter=^f[1-6]/EXPRES$'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
const native = {};
for (const m of out.matchAll(/^\| (f[1-6]) `[^|]*\| *\d+ \| [^|]* \| *([\d.]+) \|/gm)) native[m[1]] ??= Number(m[2]);

function time(fn, text) {
  let sink = 0;
  for (let i = 0; i < 2000; i++) sink += Number(fn(text)) || 0;
  let best = Infinity;
  for (let round = 0; round < 15; round++) {
    let n = 0;
    const t0 = process.hrtime.bigint();
    let t;
    do {
      for (let i = 0; i < 1000; i++) sink += Number(fn(text)) || 0;
      n += 1000;
      t = process.hrtime.bigint();
    } while (t - t0 < 50_000_000n);
    best = Math.min(best, Number(t - t0) / n);
  }
  if (sink === 0.5) console.log('');
  return best;
}

const rows = [['formula', 'native EXPRES ns', 'calvix evaluate() ns', 'x native', 'mathjs.evaluate ns', 'x native', 'expr-eval ns', 'x native']];
for (const [name, text] of Object.entries(formulas)) {
  const n = native[name];
  const c = time(calvix.evaluate, text), m = time(mathjs, text), x = time((t) => Parser.evaluate(t), text);
  rows.push([name, n.toFixed(0), c.toFixed(0), (c / n).toFixed(1), m.toFixed(0), (m / n).toFixed(0), x.toFixed(0), (x / n).toFixed(0)]);
}
table(rows);

// A compiled program run many times with its variables changing: set by
// name (setDouble) or by handle (lookup once, then Handle#setDouble)
// before each run.
const progs = {
  poly2: ['x*x + 2*x + 1', ['x']],
  ratio: ['(x+1)*(y-2)/(x*y+3)', ['x', 'y']],
  trig: ['sin(x)*cos(y) + sqrt(x*x + y*y)', ['x', 'y']],
  poly50: [Array.from({ length: 50 }, (_, k) => `${k + 1}*x^${k}`).join(' + '), ['x']],
  count: ['x = x + 1, x % 7', ['x']],
};
const vrows = [['program', 'setDouble by name + run ns', 'by handle + run ns', 'handle / name']];
for (const [name, [text, vars]] of Object.entries(progs)) {
  const e = new calvix.Engine();
  const p = e.compile(text);
  const hs = vars.map((v) => e.lookup(v));
  let k = 0;
  const byname = () => {
    const v = 1 + (k++ & 1023) / 1024;
    for (const n of vars) e.setDouble(n, v);
    return p.run();
  };
  const byhandle = () => {
    const v = 1 + (k++ & 1023) / 1024;
    for (const h of hs) h.setDouble(v);
    return p.run();
  };
  const a = time(byname), b = time(byhandle);
  vrows.push([name, a.toFixed(0), b.toFixed(0), (b / a).toFixed(2)]);
  e.free();
}
table(vrows);

function table(rows) {
  for (const [i, r] of rows.entries()) {
    console.log(`| ${r.join(' | ')} |`);
    if (i === 0) console.log(`|${r.map(() => '---').join('|')}|`);
  }
  console.log('');
}
