// SPDX-License-Identifier: MIT
// Calvix Studio as a person opens it, in a real headless browser: through
// the one-time address ./dev studio hands it, and in two tabs at once.
// Needs calvix-host (CALVIX_HOST) and Debian's chromium on PATH.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { serve, stop, hoststate, browseropts, serveronly } from './harness.mjs';

let srv, context, profile;
const errors = [];

async function newpage() {
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(`the page threw: ${e.message}`));
  return page;
}

async function idle(page) {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

async function placeat(page, x, y) {
  await page.locator('#tool-calvix').click();
  const box = await page.locator('#formimg').boundingBox();
  const z = Number(await page.locator('#zoom').inputValue());
  await page.mouse.click(box.x + (x + 0.5) * z, box.y + (y + 0.5) * z);
  await idle(page);
}

const names = (st) => (st.form ? st.form.controls.map((c) => c.name) : null);

before(async () => {
  srv = await serve();
  profile = mkdtempSync(join(tmpdir(), 'studio-pages-profile-'));
  context = await chromium.launchPersistentContext(profile, {
    ...browseropts('--allow-file-access-from-files'),
    viewport: { width: 1280, height: 860 },
  });
});

after(async () => {
  assert.deepEqual(errors, [], 'the page reported errors');
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (srv) {
    const r = await stop(srv);
    assert.equal(r.code, 0, srv.stderr());
    assert.deepEqual(r.left, [], 'the scratch folder was left behind');
  }
});

test('opened as ./dev studio opens it: a private file, the one-time address, a cookie, no token in the page', { skip: serveronly }, async () => {
  // What ./dev studio writes for xdg-open.
  const launch = join(srv.tmp, '..', `studio-pages-open-${process.pid}.html`);
  writeFileSync(launch, `<!DOCTYPE html>\n<meta http-equiv="refresh" content="0; url=${srv.once}">\n`, { mode: 0o600 });
  try {
    const page = await newpage();
    await page.goto(`file://${launch}`);
    await page.waitForURL(`http://127.0.0.1:${srv.port}/`);
    await idle(page);
    assert.equal(await page.locator('meta[name="calvix-token"]').getAttribute('content'), '');
    assert.equal(await page.evaluate(() => document.cookie), '', 'the cookie is HttpOnly');
    assert.equal(await page.locator('#formname').textContent(), 'Form1');
    // The page works on the cookie alone: it reads, and it changes things.
    await placeat(page, 30, 40);
    assert.deepEqual(names(await hoststate(srv)), ['Calvix1']);
    await page.locator('#surface').press('Delete');
    await idle(page);
    assert.deepEqual(names(await hoststate(srv)), []);
    // The address worked once.
    const again = await newpage();
    const res = await again.goto(srv.once);
    assert.equal(res.status(), 403);
    await again.close();
    await page.close();
  } finally {
    rmSync(launch, { force: true });
  }
});

test('two tabs: each edits its own form, and a Delete in one leaves the other\'s control', { skip: serveronly }, async () => {
  const a = await newpage(), b = await newpage();
  await a.goto(srv.url);
  await idle(a);
  await placeat(a, 10, 10);                       // Calvix1 on Form1
  await b.goto(srv.url);
  await idle(b);
  await b.locator('#new').click();                // tab B makes Form2 and shows it
  await idle(b);
  assert.equal(await b.locator('#formname').textContent(), 'Form2');
  await placeat(b, 50, 50);                       // Calvix1 on Form2, selected
  await a.locator('#tabs button', { hasText: 'Form1' }).click();  // tab A looks at Form1 again
  await idle(a);
  await placeat(a, 80, 10);                       // Calvix2 on Form1
  assert.equal(await a.locator('#formname').textContent(), 'Form1');
  await b.locator('#surface').press('Delete');    // tab B deletes its Calvix1
  await idle(b);
  assert.deepEqual(names(await hoststate(srv, { client: 'design', form: 'Form1' })), ['Calvix1', 'Calvix2']);
  assert.deepEqual(names(await hoststate(srv, { client: 'design', form: 'Form2' })), []);
  await a.close();
  await b.close();
});
