// SPDX-License-Identifier: MIT
// What only the static page has, held to calvix-host --serve: the same
// requests answered the same by the module in the page and by the server,
// forms opened through the file picker, saved and exported through
// downloads, and the form's picture drawn on a canvas with the server's
// pixels. Needs CALVIX_STUDIO_STATIC (build-wasm/studio), CALVIX_HOST and
// Debian's chromium on PATH. CALVIX_STUDIO_SEED repeats a run of the
// random session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve, servehost, stop, ask, visit, hoststate, browseropts, staticdir } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const loan = join(here, '..', '..', 'examples', 'loan.frm');
const skip = staticdir ? false : 'CALVIX_STUDIO_STATIC names no static page';

let browser, context, page, stat, native;
const errors = [];

before(async () => {
  if (skip) return;
  browser = await chromium.launch(browseropts());
  context = await browser.newContext({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(`the page threw: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  stat = await serve();
  native = await servehost();
  await visit(page, stat);
  await idle();
});

after(async () => {
  await browser?.close();
  for (const s of [stat, native]) if (s) assert.equal((await stop(s)).code, 0, s.stderr());
  assert.deepEqual(errors, [], 'the page reported errors');
});

async function idle() {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

// An answer as far as a page can see it: the status, the type, the file
// name offered, the body (JSON parsed; this run's own mark left out).
async function answer(srv, path, opts) {
  const r = await ask(srv, path, opts);
  const type = r.headers.get('Content-Type');
  const out = { status: r.status, type, name: /filename="([^"]*)"/.exec(r.headers.get('Content-Disposition') || '')?.[1] || '' };
  if (type.startsWith('application/json')) {
    out.body = await r.json();
    delete out.body.boot;
  } else {
    out.body = Buffer.from(await r.arrayBuffer()).toString('latin1');
  }
  return out;
}

// A random session: each step one request from this table, made on both.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const texts = ['1 + 2', 'x = 3, x * 2', '1 / 0', 'sin(pi / 6)', '1 +* 2', '', 'w = 21.5', '2^60', 'w * 2', 'pay * (1 + r',
  'sqrt(2)', 'say "hi" \\ é 漢', 'one\ntwo', 'a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7'];
const props = ['StrInput', 'StrInput', 'Tag', 'Name', 'Left', 'Top', 'Width', 'Height', 'NumValue'];

function steps(r, st) {
  const pick = (a) => a[Math.floor(r() * a.length)];
  const n = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const ctls = st.form ? st.form.controls.map((c) => c.name) : [];
  const ctl = () => (ctls.length && r() < 0.9 ? pick(ctls) : 'Nope');
  const act = (cmd, ...args) => ['/api/do', { method: 'POST', body: JSON.stringify({ cmd, args: args.map(String) }) }];
  const table = [
    () => act('place', n(-10, 330), n(-10, 250)),
    () => act('place', n(0, 300), n(0, 200)),
    () => act('move', ctl(), n(-40, 340), n(-40, 260)),
    () => act('size', ctl(), n(0, 80), n(0, 80)),
    () => act('set', ctl(), pick(props), pick(texts)),
    () => act('set', ctl(), 'StrInput', pick(texts)),
    () => act('remove', ctl()),
    () => act(pick(['eval', 'expres', 'chkexpr', 'matstrlen', 'why']), pick(texts)),
    () => act('vars'),
    () => act('reset'),
    () => act(pick(['undo', 'redo'])),
    () => act('new', n(1, 400), n(1, 300)),
    () => act('form', pick([...(st.forms || []), 'Form9'])),
    () => act('close'),
    () => act('formset', pick(['Name', 'Width', 'Height']), pick(['Main', 'Form1', '200', '0', 'x'])),
    () => act('mode', pick(['design', 'run', 'break', 'design', 'sideways'])),
    () => act('pixel', n(-2, 330), n(-2, 250)),
    () => act(pick(['place', 'move', 'bogus'])),
    () => [`/api/props?ctl=${encodeURIComponent(ctl())}`],
    () => ['/api/state'],
    () => ['/api/save'],
    () => ['/api/form.ppm'],
    () => ['/api/toolbox.ppm?pic=down'],
    () => ['/api/open?name=again.frm', { method: 'POST', body: st.saved || 'Begin Form' }],
    () => ['/api/open?name=bad.frm', { method: 'POST', body: 'Begin Form F\n  Width = 12x\nEnd\n' }],
  ];
  return pick(table)();
}

// The page's script would act on what it sees change (read the properties,
// which evaluates, after every step): it is held still meanwhile, as the
// page is while the Studio does not answer, and let go again after.
const hold = (on) => page.evaluate((on) => { offline = on ? 'held by the test' : null; }, on);

test('the same requests, the same answers: the page\'s module and calvix-host --serve', { skip }, async () => {
  const seed = Number(process.env.CALVIX_STUDIO_SEED || Date.now() % 1e9);
  const r = rng(seed);
  await idle();
  await hold(true);
  try {
    let st = await hoststate(native);
    const done = new Set();
    let saved = null;  // the last form file saved, opened again by a later step
    for (let i = 0; i < 400; ++i) {
      const [path, opts] = steps(r, st);
      const [a, b] = [await answer(native, path, opts), await answer(stat, path, opts)];
      assert.deepEqual(b, a, `seed ${seed}, step ${i}: ${path} ${opts ? opts.body : ''}`);
      if (a.status === 200 && a.body.ok !== false) done.add(path === '/api/do' ? JSON.parse(opts.body).cmd : path);
      if (path === '/api/save' && a.status === 200) saved = a.body;
      st = { ...(await hoststate(native)), saved };
    }
    assert.deepEqual(await answer(stat, '/api/state'), await answer(native, '/api/state'));
    // Most kinds of request did what they ask, not only refused alike.
    assert.ok(done.size >= 20, `seed ${seed}: only ${[...done].join(' ')} succeeded`);
  } finally {
    await hold(false);
  }
});

// Both Studios brought to one form: closed, and loan.frm opened on each.
async function sameform() {
  for (const s of [native, stat]) {
    await ask(s, '/api/do', { method: 'POST', body: JSON.stringify({ cmd: 'mode', args: ['design'] }) });
    const st = await hoststate(s);
    for (let k = 0; k < st.forms.length; ++k) await ask(s, '/api/do', { method: 'POST', body: JSON.stringify({ cmd: 'close', args: [] }) });
  }
  await ask(native, '/api/open?name=loan.frm', { method: 'POST', body: readFileSync(loan) });
  // The page sees within a second that its forms are gone.
  await page.locator('#noform').waitFor({ state: 'visible' });
  await idle();
  await page.locator('#open').setInputFiles(loan);
  await idle();
  assert.match(await page.locator('#status').textContent(), /loan\.frm opened/);
}

test('open through the file picker, save and export through downloads: the server\'s file and picture', { skip }, async () => {
  await sameform();
  assert.deepEqual((await answer(stat, '/api/state')).body.form, (await answer(native, '/api/state')).body.form);
  // Saved: the download is the text the server saves of the same form.
  const dl = page.waitForEvent('download');
  await page.locator('#save').click();
  const file = await dl;
  assert.equal(file.suggestedFilename(), 'Loan.frm');
  const saved = readFileSync(await file.path(), 'latin1');
  assert.equal(saved, (await answer(native, '/api/save')).body);
  // Exported: a PNG, whose pixels are the server's PNG's.
  const png = page.waitForEvent('download');
  await page.locator('#export').click();
  const shot = await png;
  assert.equal(shot.suggestedFilename(), 'Loan.png');
  const mine = readFileSync(await shot.path());
  const theirs = Buffer.from(await (await ask(native, '/api/form.png')).arrayBuffer());
  const [a, b] = await page.evaluate(async ([x, y]) => {
    const px = async (bytes) => {
      const img = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const c = new OffscreenCanvas(img.width, img.height);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return [img.width, img.height, [...g.getImageData(0, 0, img.width, img.height).data]];
    };
    return [await px(x), await px(y)];
  }, [[...mine], [...theirs]]);
  assert.deepEqual(a.slice(0, 2), b.slice(0, 2));
  assert.ok(a[2].some((v, i) => i % 4 !== 3 && v !== a[2][0]), 'the picture is not one colour');
  assert.equal(Buffer.from(a[2]).equals(Buffer.from(b[2])), true, 'the exported picture differs from the server\'s');
});

test('the form on the page is the canvas\'s picture of the module\'s pixels, the server\'s PNG pixel for pixel', { skip }, async () => {
  await sameform();
  // Something that paints: a result in a control.
  for (const s of [native, stat]) {
    await ask(s, '/api/do', { method: 'POST', body: JSON.stringify({ cmd: 'set', args: ['Payment', 'StrInput', '2 + 2'] }) });
    await ask(s, '/api/props?ctl=Payment');
  }
  await page.locator('#ctlpick').selectOption('Payment');
  await idle();
  const theirs = Buffer.from(await (await ask(native, '/api/form.png')).arrayBuffer());
  const [shown, want] = await page.evaluate(async (bytes) => {
    const read = (img, w, h) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return [w, h, [...g.getImageData(0, 0, w, h).data]];
    };
    const img = document.getElementById('formimg');
    const ref = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    return [read(img, img.naturalWidth, img.naturalHeight), read(ref, ref.width, ref.height)];
  }, [...theirs]);
  assert.deepEqual(shown.slice(0, 2), want.slice(0, 2));
  assert.equal(Buffer.from(shown[2]).equals(Buffer.from(want[2])), true, 'the page shows other pixels than the server\'s PNG');
});

test('a page started with a form file it cannot open says why, and breaks nothing', { skip }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'studio-bad-'));
  const bad = join(dir, 'bad.frm');
  writeFileSync(bad, 'Begin Form Bad\n   Width = wide\nEnd\n');
  const srv = await serve([bad]);
  const p = await context.newPage();
  const threw = [];
  p.on('pageerror', (e) => threw.push(e.message));
  try {
    const cases = [
      // the page's address after the server's, what the status line says
      [`?form=bad.frm`, /^the Studio cannot start: cannot open bad\.frm: bad\.frm:2: Width/],
      [`?form=nothere.frm`, /^cannot read nothere\.frm: the server answered 404/],
      [`?form=${encodeURIComponent('http://localhost:1/x.frm')}`, /^form= names a file beside the page, not elsewhere/],
    ];
    for (const [query, want] of cases) {
      await p.goto(srv.url.replace(/\?.*$/, '') + query);
      await p.waitForFunction(() => document.body.dataset.busy === '0');
      assert.match(await p.locator('#msg').textContent(), want, query);
    }
  } finally {
    await p.close();
    assert.equal((await stop(srv)).code, 0);
    rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(threw, []);
});
