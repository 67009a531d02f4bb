// SPDX-License-Identifier: MIT
// The npm package against the native calvix tool: every text of the
// engine tests' tables, then random formulas, each answer the same line.
// The only differences allowed are a double's last digits where the
// WebAssembly C library's mathematical functions round differently from
// the native one's; they are counted, by function, and printed.
//   CALVIX_TOOL=build/bin/calvix CALVIX_PACKAGE=dir node --test tests/wasm/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { native, line, enginecases, showdouble } from './native.mjs';

const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const tool = process.env.CALVIX_TOOL ?? join(top, 'build', 'bin', 'calvix');
const pkg = process.env.CALVIX_PACKAGE ?? join(top, 'build-wasm', 'npm');
const calvix = createRequire(import.meta.url)(join(pkg, 'index.cjs'));

// A program's run as the line evaluating its text gives (the texts here are ASCII).
function runline(p) {
  try {
    const r = p.runValue();
    return r.type === 'int' ? String(r.value) : showdouble(r.value);
  } catch (e) {
    return `error ${e.number}: ${e.message} at column ${e.offset + 1}`;
  }
}
const RANDOM = Number(process.env.CALVIX_RANDOM ?? 100000);

const funcs = ['int', 'fix', 'double', 'sin', 'cos', 'tan', 'ctg', 'ln', 'lg', 'log10', 'asin', 'acos', 'atg', 'atn',
  'sqrt', 'exp', 'abs', 'sqrt3', 'rand', 'rnd'];
const strfuncs = ['ucase', 'lcase', 'len', 'cat', 'ltrim', 'rtrim', 'string'];

// The functions whose values come from the C library's mathematical
// functions (the power operator too); sqrt is exact in both (IEEE), and
// fmod (%) is exact in both.
const libm = ['sin', 'cos', 'tan', 'ctg', 'ln', 'lg', 'log10', 'asin', 'acos', 'atg', 'atn', 'exp', 'sqrt3'];
const callsm = (t) => libm.some((f) => new RegExp(`\\b${f}\\s*\\(`).test(t)) || t.includes('^');

// Two lines that differ only in a double's last digits: both doubles
// within a few units in the last place of each other.
function lastdigits(a, b) {
  const x = Number(a), y = Number(b);
  if (!/[.en]/.test(a) || !/[.en]/.test(b) || !Number.isFinite(x) || !Number.isFinite(y)) return false;
  return Math.abs(x - y) <= 4 * Number.EPSILON * Math.max(Math.abs(x), Math.abs(y));
}

// Differences: none at all in a text that calls no mathematical function;
// in one that does, a double's last digits ("last"), or what a last-digit
// difference inside grew into by the operations after it ("grown": a
// cancellation, an int() of it, a comparison of a power's size).
function compare(texts, label) {
  const e = new calvix.Engine();
  const want = native(tool, texts);
  const diffs = [];
  texts.forEach((t, i) => {
    const got = line(e, t);
    if (got === want[i]) return;
    // The sign of a NaN is the one bit of a value JavaScript cannot see.
    if (/^-?nan$/.test(got) && /^-?nan$/.test(want[i])) return;
    assert.ok(callsm(t), `${label} ${i}: ${JSON.stringify(t)}: wasm ${got}, native ${want[i]}`);
    diffs.push({ text: t, got, want: want[i], kind: lastdigits(got, want[i]) ? 'last' : 'grown' });
  });
  e.free();
  return diffs;
}

// The mathematical functions the differing texts call, counted.
function blame(diffs) {
  const by = {};
  for (const d of diffs) {
    const names = libm.filter((f) => new RegExp(`\\b${f}\\s*\\(`).test(d.text));
    if (d.text.includes('^')) names.push('^');
    for (const n of names) by[n] = (by[n] ?? 0) + 1;
  }
  return by;
}
const kinds = (diffs) => ({ last: diffs.filter((d) => d.kind === 'last').length, grown: diffs.filter((d) => d.kind === 'grown').length });

test('every text of the engine tests answers as the native tool', () => {
  const texts = enginecases(top);
  assert.ok(texts.length > 300, `only ${texts.length} cases found`);
  const diffs = compare(texts, 'case');
  console.log(`engine cases: ${texts.length}, differences:`, kinds(diffs), blame(diffs));
});

// A small deterministic generator (xorshift), so a failure repeats.
function generator(seed) {
  let s = seed >>> 0 || 1;
  const next = () => {
    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
    return s;
  };
  const pick = (a) => a[next() % a.length];
  const number = () => {
    switch (next() % 6) {
      case 0: return String(next() % 200);
      case 1: return String(next());
      case 2: return `${next() % 1000}.${next() % 1000}`;
      case 3: return `${next() % 10}.${next() % 100}e${next() % 2 ? '-' : ''}${next() % 40}`;
      case 4: return `.${next() % 100000}`;
      default: return String((next() % 100000) / 1000);
    }
  };
  const operand = (d) => {
    const k = next() % (d > 4 ? 3 : 9);
    if (k === 0) return number();
    if (k === 1) return pick(['x', 'y', 'pi', 'e', 'n1', 'Pi']);
    if (k === 2) return `${pick(['', '-', '+'])}${number()}`;
    if (k === 3) return `${pick(funcs)}(${expr(d + 1)})`;
    if (k === 4) return `(${expr(d + 1)})`;
    if (k === 5) return `${pick(['x', 'y', 'n1'])} = ${expr(d + 1)}`;
    if (k === 6) return `${pick(strfuncs.slice(0, 3))}(${pick(['x', 'ab', 'n', 'Y'])})`;
    if (k === 7) return `-${pick(funcs)}(${expr(d + 1)})`;
    return `${pick(['sin', 'cos', 'exp', 'ln', 'sqrt', 'tan', 'atn', 'asin', 'acos', 'lg'])}(${number()})`;
  };
  const expr = (d = 0) => {
    let s = operand(d);
    for (let n = next() % (d > 3 ? 2 : 4); n > 0; n--) s += ` ${pick(['+', '-', '*', '/', '%', '^', ','])} ${operand(d)}`;
    // Now and then a slip, so that errors are compared as well.
    if (next() % 40 === 0) s += pick([')', '(', '*', ' 1', '$']);
    return s;
  };
  return expr;
}

test(`${RANDOM} random formulas answer as the native tool`, () => {
  const gen = generator(20261225);
  // Each formula starts by setting its variables, so that a difference
  // does not carry over into the formulas after it.
  const texts = Array.from({ length: RANDOM }, () => `x = 3, y = 2.5, n1 = 7, ${gen()}`);
  const diffs = compare(texts, 'formula');
  console.log(`random formulas: ${texts.length}, differences:`, kinds(diffs), 'texts calling', blame(diffs));
  for (const d of diffs.filter((d) => d.kind === 'grown').slice(0, 3)) console.log(`  ${d.text}: wasm ${d.got}, native ${d.want}`);
  assert.ok(diffs.length < texts.length / 100, 'more than 1% differ');
});

// Each mathematical function alone on the same arguments in both builds,
// to name the functions whose last digits differ.
test('each numeric function alone, on 2000 arguments', () => {
  const gen = generator(7);
  const args = Array.from({ length: 2000 }, (_, i) => {
    const g = gen();
    return String(i % 3 === 0 ? (i / 97).toFixed(6) : i % 3 === 1 ? (i / 1999).toFixed(9) : `${i}.${i % 7}e${(i % 40) - 20}`) || g;
  });
  const counts = {};
  for (const f of funcs.filter((f) => !['rand', 'rnd'].includes(f))) {
    const texts = args.map((a) => `${f}(${a})`);
    const d = compare(texts, f);
    assert.ok(d.every((x) => x.kind === 'last'), `${f}: more than its last digits differ`);
    counts[f] = d.length;
  }
  console.log('last-digit differences of 2000 calls each:', Object.fromEntries(Object.entries(counts).filter(([, n]) => n)));
});

// A text of 6 MB grows the module's memory; the package's views follow.
test('a text larger than the memory the module starts with', () => {
  assert.equal(calvix.evaluate('1+'.repeat(3_000_000) + '1'), 3_000_001);
  assert.equal(calvix.evaluate('2*3'), 6);
  const e = new calvix.Engine();
  assert.throws(() => e.evaluate('1+'.repeat(1_000_000) + '*'), { name: 'CalvixError', number: 5, offset: 2_000_000, length: 1 });
  e.free();
});

// A program runs as its text evaluates, in the same engine and at the
// same moment: each random formula compiled and run beside the same
// formula evaluated in an engine of the same history.
test('programs give what evaluating gives', () => {
  const gen = generator(99);
  const a = new calvix.Engine(), b = new calvix.Engine();
  for (let i = 0; i < 5000; i++) {
    const t = `x = 3, y = 2.5, n1 = 7, ${gen()}`;
    const p = b.compile(t);
    const want = line(a, t);
    const got = runline(p);
    p.free();
    assert.equal(got, want, t);
  }
  a.free();
  b.free();
});

test("functions of the caller's own: values, ints, failures, no calls back in", () => {
  const e = new calvix.Engine();
  e.addFunction('hyp', 2, (x, y) => Math.hypot(x, y));
  e.addFunction('half', 1, (x) => ({ type: 'int', value: Math.trunc(x / 2) }));
  e.addFunction('sum', -1, (...v) => v.reduce((s, x) => s + x, 0));
  e.addFunction('boom', 0, () => { throw new Error('no boom today'); });
  e.addFunction('again', 0, () => e.evaluate('1'));
  assert.deepEqual(e.eval('hyp(3, 4)'), { type: 'double', value: 5 });
  assert.deepEqual(e.eval('half(9)'), { type: 'int', value: 4 });
  assert.equal(e.evaluate('sum(1, 2, 3.5)'), 6.5);
  assert.throws(() => e.evaluate('1 + boom()'), { name: 'CalvixError', number: 17, message: 'no boom today', offset: 4, length: 4 });
  assert.throws(() => e.evaluate('again()'), { number: 17, message: /cannot call calvix while it runs/ });
  assert.equal(e.evaluate('2 + 2'), 4, 'the engine works after a failing function');
  assert.throws(() => e.addFunction('sin', 1, () => 0), RangeError);
  assert.throws(() => calvix.shared.addFunction('f', 1, () => 0), /process-wide/);
  e.free();
});

test('strict names', () => {
  const e = new calvix.Engine({ strict: true });
  assert.throws(() => e.evaluate('nosuch + 1'), { name: 'CalvixError', number: 16, offset: 0, length: 6 });
  e.setInt('n', 2);
  assert.equal(e.evaluate('n + 1'), 3);
  e.free();
  assert.throws(() => new calvix.Engine({ names: 3 }), RangeError);
});

test('variables by handle: set and read without their names', () => {
  const e = new calvix.Engine({ strict: true });
  const x = e.lookup('x');
  assert.equal(x.name, 'x');
  assert.ok(x instanceof calvix.Handle);
  // Made as the language makes a name, even with strict names: the integer 0.
  assert.deepEqual(e.get('x'), { type: 'int', value: 0 });
  const cases = [
    // how it is set, then what the handle, the name and a text read
    [(h) => h.setInt(7), { type: 'int', value: 7 }, 3],
    [(h) => h.setInt(-2147483648), { type: 'int', value: -2147483648 }, -1073741824],
    [(h) => h.setDouble(7), { type: 'double', value: 7 }, 3.5],
    [(h) => { h.value = 0.5; }, { type: 'double', value: 0.5 }, 0.25],
    [(h) => h.setDouble(-0), { type: 'double', value: -0 }, -0],
    [(h) => h.setDouble(Infinity), { type: 'double', value: Infinity }, Infinity],
    [() => e.evaluate('x = 9'), { type: 'int', value: 9 }, 4],
    [() => e.setDouble('x', 1.25), { type: 'double', value: 1.25 }, 0.625],
  ];
  for (const [set, want, half] of cases) {
    set(x);
    assert.deepEqual(x.get(), want, String(set));
    assert.equal(x.value, want.value);
    assert.deepEqual(e.get('x'), want);
    assert.equal(e.evaluate('x / 2'), half, String(set));
  }
  x.setDouble(NaN);
  assert.ok(Number.isNaN(x.value));
  // Two handles of one name are the same slot; a name already there keeps its value.
  e.setInt('n', 5);
  const n1 = e.lookup('n'), n2 = e.lookup('n');
  assert.equal(n2.value, 5);
  n1.setInt(6);
  assert.equal(n2.value, 6);
  assert.deepEqual(e.variables().map((v) => v.name), ['pi', 'PI', 'Pi', 'e', 'x', 'n']);
  // A constant is a variable like the others.
  e.lookup('pi').setInt(3);
  assert.equal(e.evaluate('pi'), 3);
  e.free();
  // The shared engine has handles too.
  const s = calvix.shared.lookup('handleshared');
  s.setInt(41);
  assert.equal(calvix.evaluate('handleshared + 1'), 42);
});

test('handles refused: bad names, wrong values, after reset, of a freed engine, from inside a function', () => {
  const e = new calvix.Engine();
  e.addFunction('hyp', 2, (a, b) => Math.hypot(a, b));
  for (const [name, want] of [
    ['1x', RangeError], ['', RangeError], ['a b', RangeError], ['x\0y', RangeError], ['a'.repeat(200), RangeError],
    ['sin', RangeError], ['hyp', RangeError], ['x\u00e9', RangeError], [5, TypeError], [undefined, TypeError],
  ]) {
    assert.throws(() => e.lookup(name), want, `lookup(${JSON.stringify(name)})`);
    // lookup refuses what setInt refuses, the same way.
    assert.throws(() => e.setInt(name, 1), want);
  }
  assert.deepEqual(e.variables().map((v) => v.name), ['pi', 'PI', 'Pi', 'e'], 'a refused name is not made');
  // The table full: the language's error 13, as setInt gives.
  for (let i = 0; i < 6; i++) e.lookup(`v${i}`);
  assert.throws(() => e.lookup('v6'), { name: 'CalvixError', number: 13, message: 'too many variables' });
  assert.throws(() => e.setInt('v6', 1), { name: 'CalvixError', number: 13 });

  const h = e.lookup('v0');
  h.setInt(1);
  for (const [set, want] of [
    [() => h.setInt(1.5), RangeError], [() => h.setInt(2 ** 31), RangeError], [() => h.setInt(-(2 ** 31) - 1), RangeError],
    [() => h.setInt(NaN), RangeError], [() => h.setInt('1'), RangeError], [() => h.setInt(1n), RangeError],
    [() => h.setDouble('1'), TypeError], [() => h.setDouble(1n), TypeError], [() => h.setDouble(null), TypeError],
    [() => h.setDouble(undefined), TypeError], [() => { h.value = '1'; }, TypeError], [() => { h.value = { type: 'int', value: 1 }; }, TypeError],
  ]) {
    assert.throws(set, want, String(set));
  }
  assert.deepEqual(h.get(), { type: 'int', value: 1 }, 'a refused value changes nothing');

  // After a reset a handle is refused, and never writes the variable
  // that took its slot since.
  const calls = [['setInt', (k) => k.setInt(99)], ['setDouble', (k) => k.setDouble(99)], ['get', (k) => k.get()],
    ['value', (k) => k.value], ['value', (k) => { k.value = 99; }]];
  e.reset();
  const y = e.lookup('y');
  assert.equal(e.variables().findIndex((v) => v.name === 'y'), 4, 'y has the slot v0 had');
  for (const [at, call] of calls) {
    assert.throws(() => call(h), { name: 'Error', message: `Handle#${at}: the handle of v0 is from before its engine's reset (look it up again)` });
  }
  assert.deepEqual(y.get(), { type: 'int', value: 0 });
  assert.equal(e.get('v0'), undefined);
  e.lookup('v0').setInt(2);
  assert.equal(e.evaluate('v0'), 2, 'looked up again, it works');

  // Inside a function of one's own the library cannot be called.
  e.addFunction('poke', 0, () => { y.setInt(5); return 0; });
  assert.throws(() => e.evaluate('poke()'), { name: 'CalvixError', number: 17, message: /cannot call calvix while it runs/ });
  assert.equal(y.value, 0);

  // A freed engine's handles are refused before its address is used: an
  // engine made since may have it.
  e.free();
  const f = new calvix.Engine();
  const fy = f.lookup('y');
  fy.setInt(3);
  for (const [at, call] of calls) {
    assert.throws(() => call(y), { name: 'Error', message: `Handle#${at}: the engine of y has been freed` });
  }
  assert.throws(() => e.lookup('z'), /the engine has been freed/);
  assert.equal(fy.value, 3);
  f.free();

  // Made only by their engine: no made-up slot or address reaches the module.
  assert.throws(() => new calvix.Handle(), TypeError);
  assert.throws(() => new calvix.Program(8, 'x', new Set()), TypeError);
});

// A compiled program run after its variables were set by handle gives
// what evaluating its text gives on an engine where they were set by name.
test('programs run after setting by handle give what evaluate gives', () => {
  const gen = generator(4242);
  const a = new calvix.Engine(), b = new calvix.Engine();
  const hs = ['x', 'y', 'n1'].map((n) => b.lookup(n));
  ['x', 'y', 'n1'].forEach((n) => a.setInt(n, 0));
  const values = [[3, 2.5, 7], [-1, 0.1, 2147483647], [0, -0, 1e300], [180, 181.5, -3]];
  for (let i = 0; i < 1000; i++) {
    const t = gen();
    const p = b.compile(t);
    for (const vs of values) {
      vs.forEach((v, k) => {
        if (Number.isInteger(v) && Math.abs(v) < 2 ** 31 && !Object.is(v, -0)) {
          a.setInt(hs[k].name, v);
          hs[k].setInt(v);
        } else {
          a.setDouble(hs[k].name, v);
          hs[k].setDouble(v);
        }
      });
      const want = line(a, t);
      const got = runline(p);
      assert.equal(got, want, `${t} with ${vs}`);
      assert.deepEqual(b.variables(), a.variables(), t);
    }
    p.free();
  }
  a.free();
  b.free();
});
