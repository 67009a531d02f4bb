// SPDX-License-Identifier: MIT
// The native calvix tool as the reference the package is held to: texts
// in, its result lines out, and the package's results written the same way.
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

// The tool's lines for texts evaluated in order in one process (standard
// input: one text a line), so variables carry over as they do in one engine.
export function native(tool, texts) {
  const r = spawnSync(tool, [], { input: texts.join('\n') + '\n', maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  const lines = r.stdout.toString('latin1').split('\n');
  lines.pop();
  if (lines.length !== texts.length) throw new Error(`calvix printed ${lines.length} lines for ${texts.length} texts`);
  return lines;
}

// A double as the tool prints it: the shortest digits (JavaScript's own are
// the shortest too), positional for decimal exponents -4 to 15.
export function showdouble(v) {
  if (Number.isNaN(v)) return 'nan';
  if (v === Infinity) return 'inf';
  if (v === -Infinity) return '-inf';
  if (v === 0) return Object.is(v, -0) ? '-0.0' : '0.0';
  const [m, e] = v.toExponential().split('e');
  const exp = Number(e);
  if (exp < -4 || exp > 15) return `${m}e${exp < 0 ? '-' : '+'}${String(Math.abs(exp)).padStart(2, '0')}`;
  const neg = m.startsWith('-'), digits = m.replace(/[-.]/g, '');
  let out;
  if (exp < 0) out = '0.' + '0'.repeat(-exp - 1) + digits;
  else if (digits.length <= exp + 1) out = digits + '0'.repeat(exp + 1 - digits.length) + '.0';
  else out = digits.slice(0, exp + 1) + '.' + digits.slice(exp + 1);
  return neg ? '-' + out : out;
}

// The package's result for a text, as the tool's line.
export function line(engine, text) {
  try {
    const r = engine.eval(text);
    return r.type === 'int' ? String(r.value) : showdouble(r.value);
  } catch (e) {
    if (e.name !== 'CalvixError') throw e;
    const col = Buffer.byteLength(text.slice(0, e.offset), 'latin1') + 1;
    return `error ${e.number}: ${e.message} at column ${col}`;
  }
}

// The texts of the engine tests' tables of cases: each row's first string
// literal, its C escapes undone. Left out: texts a line of standard input
// cannot carry (a line feed, a zero byte), and bytes above 127, which a
// JavaScript string reaches the engine as UTF-8 and the tool as themselves.
export function enginecases(top) {
  const dir = join(top, 'tests', 'engine');
  const texts = [];
  for (const f of readdirSync(dir).filter((n) => n.endsWith('_test.cpp')).sort()) {
    const src = readFileSync(join(dir, f), 'latin1');
    for (const m of src.matchAll(/\{\s*"((?:[^"\\\n]|\\.)*)"\s*,/g)) {
      const t = m[1].replace(/\\(x[0-9a-fA-F]{1,2}|[0-7]{1,3}|.)/g, (_, c) => {
        if (c[0] === 'x') return String.fromCharCode(parseInt(c.slice(1), 16));
        if (/^[0-7]/.test(c)) return String.fromCharCode(parseInt(c, 8));
        return { n: '\n', t: '\t', r: '\r', '0': '\0' }[c] ?? c;
      });
      if (/^[\x01-\x09\x0b-\x7f]*$/.test(t)) texts.push(t);
    }
  }
  return texts;
}
