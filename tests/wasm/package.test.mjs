// SPDX-License-Identifier: MIT
// The packed npm package as a user gets it: installed from its tarball
// (CALVIX_TARBALL, from npm pack) into a scratch project, its README's
// examples run and their output compared, the ES module and the CommonJS
// module alike, a strict TypeScript program against its types, and the
// package in a page of Debian's headless chromium from a plain static
// file server on 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, delimiter } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const tarball = process.env.CALVIX_TARBALL;
let app;

before(() => {
  assert.ok(tarball && existsSync(tarball), 'CALVIX_TARBALL names the packed package');
  app = mkdtempSync(join(tmpdir(), 'calvix-npm-'));
  writeFileSync(join(app, 'package.json'), JSON.stringify({ name: 'app', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--silent', tarball], { cwd: app });
});
after(() => app && rmSync(app, { recursive: true, force: true }));

const node = (file) => execFileSync(process.execPath, [file], { cwd: app, encoding: 'utf8' });

test("the README's examples print what it shows", () => {
  const readme = readFileSync(join(app, 'node_modules', 'calvix', 'README.md'), 'utf8');
  const blocks = [...readme.matchAll(/```(js|text)\n([\s\S]*?)```/g)].map((m) => ({ kind: m[1], body: m[2] }));
  let ran = 0;
  for (let i = 0; i + 1 < blocks.length; i++) {
    if (blocks[i].kind !== 'js' || blocks[i + 1].kind !== 'text') continue;
    writeFileSync(join(app, 'example.mjs'), blocks[i].body);
    assert.equal(node('example.mjs'), blocks[i + 1].body, blocks[i].body);
    ran++;
  }
  assert.ok(ran >= 3, `only ${ran} examples ran`);
});

test('require() and import give the same calls and answers', () => {
  const probe = `
    const texts = ['x = 2*pi, x/2', '1e+5', '200/3', '16777217', 'ucase(ab)', 'len(abc)'];
    const a = texts.map((t) => m.evaluate(t));
    const e = new m.Engine();
    const h = e.lookup('rate');
    h.setDouble(0.5);
    a.push(e.evaluate('rate * 3'), h.get().type, h instanceof m.Handle);
    let err;
    try { e.evaluate('rate +* 2'); } catch (x) { err = [x.name, x.number, x.message, x.offset, x.length, x instanceof m.CalvixError, x instanceof Error]; }
    console.log(JSON.stringify([Object.keys(m).sort(), a, err, m.version()]));`;
  writeFileSync(join(app, 'probe.cjs'), `const m = require('calvix');${probe}`);
  writeFileSync(join(app, 'probe.mjs'), `import * as all from 'calvix'; const m = all.default;${probe}`);
  const cjs = node('probe.cjs'), esm = node('probe.mjs');
  assert.equal(cjs, esm);
  const [keys, values, err] = JSON.parse(cjs);
  assert.deepEqual(keys, ['CalvixError', 'Engine', 'Handle', 'Program', 'evaluate', 'shared', 'version']);
  assert.deepEqual(values, [Math.PI, 6, 200 / 3, 16777217, 0, 3, 1.5, 'double', true]);
  assert.deepEqual(err, ['CalvixError', 5, 'syntax error', 6, 1, true, true]);
});

test('a strict TypeScript program compiles against the types', () => {
  writeFileSync(join(app, 'use.ts'), `
    import calvix, { evaluate, Engine, Handle, CalvixError, Value, Variable, shared, version } from 'calvix';
    const n: number = evaluate('1+2');
    const e = new Engine({ names: 12 });
    e.setInt('a', 1);
    e.setDouble('b', 0.5);
    const v: Value | undefined = e.get('a');
    const t: 'int' | 'double' = e.eval('a + b').type;
    const all: Variable[] = e.variables();
    try { e.evaluate('('); } catch (x) { if (x instanceof CalvixError) { const k: number = x.number + x.offset + x.length; console.log(k, x.message); } }
    e.addFunction('twice', 1, (a: number) => 2 * a);
    e.addFunction('one', 0, () => ({ type: 'int', value: 1 }));
    const prog = e.compile('twice(a) + one()');
    const r: number = prog.run() + prog.runValue().value;
    const h: Handle = e.lookup('a');
    h.setInt(2);
    h.setDouble(2.5);
    h.value = h.value + 1;
    const hv: Value = h.get();
    const hn: string = h.name;
    console.log(hv.type, hn, h instanceof calvix.Handle, prog.run());
    prog.free();
    e.reset(); e.free();
    console.log(r);
    console.log(n, v?.value, t, all.length, shared.evaluate('2'), version(), calvix.evaluate('3'));
  `);
  writeFileSync(join(app, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'node16', moduleResolution: 'node16', target: 'es2022', skipLibCheck: false },
    files: ['use.ts'],
  }));
  const tsc = join(here, 'node_modules', 'typescript', 'bin', 'tsc');
  execFileSync(process.execPath, [tsc, '-p', app], { encoding: 'utf8' });
  // Handles and programs come from their engine: the types say so too.
  writeFileSync(join(app, 'made.ts'), `import { Handle, Program } from 'calvix'; new Handle(); new Program();`);
  writeFileSync(join(app, 'tsmade.json'), JSON.stringify({ extends: './tsconfig.json', files: ['made.ts'] }));
  const r = spawnSync(process.execPath, [tsc, '-p', join(app, 'tsmade.json')], { encoding: 'utf8' });
  assert.equal((r.stdout.match(/error TS2673/g) ?? []).length, 2, r.stdout);
});

function onpath(names) {
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const n of names) if (dir && existsSync(join(dir, n))) return join(dir, n);
  throw new Error(`none of ${names.join(', ')} is on PATH`);
}

// A plain static file server on 127.0.0.1 (Python's), serving dir; its URL.
export async function staticserver(dir) {
  const p = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    p.stdout.on('data', (d) => {
      text += d;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
    p.on('exit', (c) => reject(new Error(`the static server ended (${c})`)));
  });
  return { url, stop: () => p.kill() };
}

test('the ES module works in a page of headless chromium', async () => {
  writeFileSync(join(app, 'index.html'), `<!doctype html><meta charset="utf-8"><title>calvix</title>
    <script type="module">
      import { evaluate, Engine, CalvixError } from './node_modules/calvix/index.mjs';
      const e = new Engine();
      let err;
      try { e.evaluate('1/0'); } catch (x) { err = x instanceof CalvixError ? [x.number, x.offset] : String(x); }
      // A handle crosses into the module as a 64-bit integer (a BigInt).
      const h = e.lookup('r');
      h.setDouble(1.5);
      window.answer = [evaluate('x = 2*pi, x/2'), evaluate('10/4'), e.eval('16777217').type, err, e.evaluate('r * 2'), h.get()];
    </script>`);
  const srv = await staticserver(app);
  const browser = await chromium.launch({ executablePath: onpath(['chromium', 'chromium-browser']), args: ['--headless', '--disable-gpu'] });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(srv.url + 'index.html');
    await page.waitForFunction(() => window.answer !== undefined, null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => window.answer), [Math.PI, 2, 'double', [6, 3], 3, { type: 'double', value: 1.5 }]);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    srv.stop();
  }
});
