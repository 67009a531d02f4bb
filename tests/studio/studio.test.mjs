// SPDX-License-Identifier: MIT
// Calvix Studio in a real headless browser: a person's actions on the page,
// checked against what the host says. Needs calvix-host (CALVIX_HOST) and
// Debian's chromium on PATH; CALVIX_STUDIO_SHOT names where the screenshot
// goes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve, stop, host, hoststate as fullstate, browseropts, visit, ask, serveronly } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const shot = process.env.CALVIX_STUDIO_SHOT || join(tmpdir(), 'studio.png');
const examples = join(here, '..', '..', 'examples');

async function hoststate(srv) {
  const j = await fullstate(srv);
  // What the forms hold, not the bookkeeping of changes.
  for (const k of ['stamp', 'history', 'dirty']) delete j[k];
  if (j.form) delete j.form.version;
  return j;
}
const rect = (st, name) => {
  const c = st.form.controls.find((k) => k.name === name);
  return c ? [c.x, c.y, c.w, c.h] : null;
};

let srv, context, page, profile;
const consoleerrors = [];

async function idle() {
  await page.waitForFunction(() => document.body.dataset.busy === '0');
}

async function zoomof() {
  return Number(await page.locator('#zoom').inputValue());
}

// A point of the form, in the form's pixels, on the screen.
async function screenat(x, y) {
  const box = await page.locator('#formimg').boundingBox();
  const z = await zoomof();
  return [box.x + (x + 0.5) * z, box.y + (y + 0.5) * z];
}

async function click(x, y) {
  await page.mouse.click(...(await screenat(x, y)));
  await idle();
}

async function drag(from, to) {
  await page.mouse.move(...(await screenat(...from)));
  await page.mouse.down();
  await page.mouse.move(...(await screenat(...to)), { steps: 4 });
  await page.mouse.up();
  await idle();
}

async function setprop(prop, value) {
  const ed = page.locator(`#proptable tr[data-prop="${prop}"] .value`);
  await ed.fill(value);
  await ed.press('Enter');
  await idle();
}

async function shown(prop) {
  return page.locator(`#proptable tr[data-prop="${prop}"] .value`).inputValue();
}

async function status() {
  return page.locator('#status').textContent();
}

async function select(name) {
  await page.locator('#ctlpick').selectOption(name);
  await idle();
}

// The pixels the page shows, read back from its own image.
async function pagepixels(points) {
  return page.evaluate((points) => {
    const img = document.getElementById('formimg');
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return points.map(([x, y]) => {
      const d = g.getImageData(x, y, 1, 1).data;
      return '#' + [d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0').toUpperCase()).join('');
    });
  }, points);
}

async function hostpixels(points) {
  const out = [];
  for (const [x, y] of points) out.push((await host(srv, 'pixel', x, y)).value);
  return out;
}

before(async () => {
  srv = await serve();
  profile = mkdtempSync(join(tmpdir(), 'studio-profile-'));
  context = await chromium.launchPersistentContext(profile, {
    ...browseropts(),
    viewport: { width: 1280, height: 860 },
    acceptDownloads: true,
  });
  page = context.pages()[0] || (await context.newPage());
  page.on('pageerror', (e) => consoleerrors.push(`the page threw: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && consoleerrors.push(m.text()));
  await visit(page, srv);
  await idle();
  // These cases place and move to exact pixels: no grid to snap to.
  await page.locator('#grid').selectOption('0');
});

after(async () => {
  assert.deepEqual(consoleerrors, [], 'the page reported errors');
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (srv) {
    const r = await stop(srv);
    assert.equal(r.code, 0, srv.stderr());
    assert.deepEqual(r.left, [], 'the scratch folder was left behind');
    assert.doesNotMatch(srv.stderr(), /warning/);
  }
});

test('the toolbox shows the library\'s up and pressed pictures', async () => {
  const px = (sel, x, y) => page.evaluate(([sel, x, y]) => {
    const img = document.querySelector(sel);
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(x, y, 1, 1).data;
    return [img.naturalWidth, img.naturalHeight, d[0], d[1], d[2]];
  }, [sel, x, y]);
  // Up: the shadow along the right and bottom; pressed: along the top and left.
  assert.deepEqual(await px('#toolimg', 1, 1), [28, 28, 0xC0, 0xC0, 0xC0]);
  assert.deepEqual(await px('#toolimg', 26, 26), [28, 28, 0x80, 0x80, 0x80]);
  await page.locator('#tool-calvix').click();
  await page.waitForFunction(() => document.getElementById('toolimg').src.includes('pic=down') && document.getElementById('toolimg').complete);
  assert.deepEqual(await px('#toolimg', 1, 1), [28, 28, 0x80, 0x80, 0x80]);
  assert.deepEqual(await px('#toolimg', 26, 26), [28, 28, 0xC0, 0xC0, 0xC0]);
  await page.locator('#tool-pointer').click();
});

test('placing: each click with the tool picked makes the next instance there', async () => {
  const cases = [
    // click at, the new control, its place as the host has it
    [[10, 12], 'Calvix1', [10, 12, 28, 28]],
    [[150, 60], 'Calvix2', [150, 60, 28, 28]],
    [[310, 230], 'Calvix3', [310, 230, 28, 28]],  // past the right and bottom edges
  ];
  for (const [[x, y], name, want] of cases) {
    await page.locator('#tool-calvix').click();
    await click(x, y);
    assert.deepEqual(rect(await hoststate(srv), name), want, name);
    assert.equal(await page.locator('#ctlpick').inputValue(), name);
    assert.match(await status(), new RegExp(`${name} placed`));
  }
});

test('Delete removes the selected control, and its name is free again', async () => {
  for (let round = 0; round < 2; ++round) {
    await page.locator('#tool-calvix').click();
    await click(200, 100);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix4'), [200, 100, 28, 28]);
    await page.locator('#surface').press('Delete');
    await idle();
    assert.equal(rect(await hoststate(srv), 'Calvix4'), null);
    assert.equal(await page.locator('#ctlpick').inputValue(), '');
    assert.match(await status(), /Calvix4 removed/);
  }
});

test('moving, also off the edges but never off the form, and nudging with the arrow keys', async () => {
  await select('Calvix1');
  const cases = [
    // drag from, to, then the host's place
    [[15, 15], [45, 35], [40, 32, 28, 28]],
    [[45, 35], [-5, -9], [-10, -12, 28, 28]],
    [[5, 5], [330, 150], [315, 133, 28, 28]],
    // Dropped past the bottom edge: its top 4 pixels stay on the form, to be grabbed again.
    [[317, 140], [100, 300], [98, 236, 28, 28]],
  ];
  for (const [from, to, want] of cases) {
    await drag(from, to);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), want, `${from} -> ${to}`);
    assert.equal(await shown('Left'), String(want[0]));
    assert.equal(await shown('Top'), String(want[1]));
  }
  // The keys move it too, and no further off the form than a drag.
  const keys = [['ArrowRight', [99, 236]], ['ArrowUp', [99, 235]], ['ArrowLeft', [98, 235]], ['ArrowDown', [98, 236]],
    ['ArrowDown', [98, 236]]];
  for (const [key, [x, y]] of keys) {
    await page.locator('#surface').press(key);
    await idle();
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [x, y, 28, 28], key);
  }
  await setprop('Top', '24');
  await setprop('Left', '25');
  assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [25, 24, 28, 28]);
});

test('resizing by a handle: the design environment keeps the 28 x 28, and the control stays put', async () => {
  await select('Calvix2');
  const handle = async (h) => {
    const b = await page.locator(`#selection .handle.${h}`).boundingBox();
    return [b.x + b.width / 2, b.y + b.height / 2];
  };
  const cases = [
    // handle, moved by (form pixels), the host's place after
    ['se', [40, 30], [150, 60, 28, 28]],
    ['e', [-20, 0], [150, 60, 28, 28]],
    // The opposite corner stays where it was: a control that keeps its size does not move.
    ['nw', [-10, -6], [150, 60, 28, 28]],
    ['n', [0, 8], [150, 60, 28, 28]],
  ];
  for (const [h, [dx, dy], want] of cases) {
    const [sx, sy] = await handle(h);
    const z = await zoomof();
    await page.mouse.move(sx, sy);
    await page.mouse.down();
    await page.mouse.move(sx + dx * z, sy + dy * z, { steps: 4 });
    await page.mouse.up();
    await idle();
    assert.deepEqual(rect(await hoststate(srv), 'Calvix2'), want, h);
    assert.equal(await shown('Width'), '28');
  }
});

test('property edits reach the host exactly and the outputs follow StrInput', async () => {
  await select('Calvix1');
  const cases = [
    // StrInput typed, then NumValue, IsNumExpr, StrLength as the page shows them
    ['x = 2*pi, x/2', '3.1415927', 'True', '13'],
    ['q = "a\\b"', '0', 'False', '9'],
    ['é = 1', '0', 'False', '6'],
    ['  7 * 6  ', '42', 'True', '9'],
  ];
  for (const [text, num, valid, len] of cases) {
    await setprop('StrInput', text);
    assert.equal(await shown('StrInput'), text);
    assert.deepEqual([await shown('NumValue'), await shown('IsNumExpr'), await shown('StrLength')], [num, valid, len], text);
    assert.equal((await host(srv, 'why', text)).valid, valid === 'True', text);
  }
  const texts = [['Tag', 'say "hi" \\ é 漢'], ['Tag', ''], ['Name', 'Principal'], ['Name', 'Calvix1']];
  for (const [prop, value] of texts) {
    await setprop(prop, value);
    assert.equal(await shown(prop), value);
  }
  // A line break inside a text: Shift+Enter, then Enter sets it.
  const ed = page.locator('#proptable tr[data-prop="Tag"] .value');
  await ed.fill('one');
  await ed.press('Shift+Enter');
  await ed.pressSequentially('two');
  await ed.press('Enter');
  await idle();
  assert.equal(await shown('Tag'), 'one\ntwo');
  const saved = await (await ask(srv, '/api/save')).text();
  assert.match(saved, /Tag = "one\\x0Atwo"/);
});

test('why an invalid text is invalid: the message, and a caret where it stopped', async () => {
  const cases = [
    // StrInput, the error, the caret's place in the text as shown (characters)
    ['1 + (2 *', 'error 5: syntax error at column 9', 8],
    ['(1 + é)', 'error 5: syntax error at column 6', 5],
    ['x = "q"', 'error 5: syntax error at column 5', 4],
  ];
  for (const [text, error, caret] of cases) {
    await setprop('StrInput', text);
    assert.equal(await shown('IsNumExpr'), 'False', text);
    await page.locator('#why').click();
    await page.waitForFunction(() => !document.getElementById('whyout').hidden);
    const why = await page.locator('#whyout').textContent();
    assert.match(why, /once more, from a fresh engine/);
    assert.ok(why.includes(error), `${text}: ${why}`);
    const lines = why.split('\n');
    assert.equal(lines.at(-2), text);
    assert.equal(lines.at(-1).indexOf('^'), caret, text);
  }
});

test('read-only properties are shown so, cannot be typed in, and a write is refused with the reason', async () => {
  await setprop('StrInput', '6 * 7');
  for (const prop of ['NumValue', 'IsNumExpr', 'StrLength']) {
    const row = page.locator(`#proptable tr[data-prop="${prop}"]`);
    assert.match(await row.locator('td.type').textContent(), /read-only/);
    assert.equal(await row.locator('.value').isEditable(), false, prop);
    assert.match(await row.locator('.value').getAttribute('title'), new RegExp(`${prop} is read-only`));
    await row.locator('.value').press('9');
    await row.locator('.value').press('Enter');
    await idle();
    const r = await host(srv, 'set', 'Calvix1', prop, '99');
    assert.equal(r.ok, false);
    assert.match(r.error, new RegExp(`${prop} is read-only`));
  }
  assert.deepEqual([await shown('NumValue'), await shown('StrLength')], ['42', '5']);
  await setprop('Left', 'twelve');
  assert.match(await status(), /not a whole number/);
  assert.equal(await shown('Left'), String(rect(await hoststate(srv), 'Calvix1')[0]));
});

test('the pixels the page shows are the host\'s', async () => {
  const points = [];
  for (let y = 0; y < 240; y += 47) for (let x = 0; x < 320; x += 53) points.push([x, y]);
  for (const c of (await hoststate(srv)).form.controls)
    for (let d = 0; d < 28; d += 6) points.push([Math.max(0, Math.min(319, c.x + d)), Math.max(0, Math.min(239, c.y + d))]);
  for (const z of ['1', '3']) {
    await page.locator('#zoom').selectOption(z);
    await idle();
    assert.deepEqual(await pagepixels(points), await hostpixels(points), `zoom ${z}`);
  }
  // Crisp at a whole zoom: each form pixel is a 3 x 3 block of the same colour on the screen.
  const box = await page.locator('#formimg').boundingBox();
  const png = await page.screenshot({ clip: box });
  const ctl = rect(await hoststate(srv), 'Calvix1');
  const sample = [[ctl[0] + 2, ctl[1] + 12], [ctl[0] + 27, ctl[1] + 27], [ctl[0] + 30, ctl[1] + 5]];
  const offsets = [[0, 0], [2, 2], [1, 2]];
  const onscreen = await page.evaluate(async ([b64, sample, offsets]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return sample.map(([x, y]) => offsets.map(([ox, oy]) => {
      const d = g.getImageData(x * 3 + ox, y * 3 + oy, 1, 1).data;
      return '#' + [d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0').toUpperCase()).join('');
    }));
  }, [png.toString('base64'), sample, offsets]);
  const want = await hostpixels(sample);
  for (let i = 0; i < sample.length; ++i)
    assert.deepEqual(onscreen[i], offsets.map(() => want[i]), `${sample[i]}`);
  await page.locator('#zoom').selectOption('2');
  await idle();
});

test('modes: run shows what the program shows and allows no editing', async () => {
  const cases = [
    // button, the mode the host then reports, whether the toolbox works
    ['run', 'run', false],
    ['break', 'break', false],
    ['run', 'run', false],
    ['design', 'design', true],
    ['break', 'design', true],  // the host refuses: design to break is no step
  ];
  for (const [button, want, tools] of cases) {
    await page.locator(`#modes button[data-mode="${button}"]`).click();
    await idle();
    assert.equal((await hoststate(srv)).clients[0].mode, want, button);
    assert.equal(await page.evaluate(() => document.body.dataset.mode), want);
    assert.equal(await page.locator('#tool-calvix').isEnabled(), tools);
  }
  assert.match(await status(), /cannot switch/);
  await page.locator('#modes button[data-mode="run"]').click();
  await idle();
  const before = await hoststate(srv);
  await click(200, 150);
  await drag([26, 26], [100, 100]);
  assert.deepEqual(await hoststate(srv), before, 'run mode changed the form');
  assert.equal(await page.locator('#selection').isHidden(), true);
  await page.locator('#modes button[data-mode="design"]').click();
  await idle();
});

test('the immediate pane shares the controls\' variables', async () => {
  await select('Calvix1');
  await setprop('StrInput', 'v = 21');
  const line = page.locator('#immline');
  const cases = [
    // typed, the answer shown
    ['v * 2', '42'],
    ['w = v + 0.5', '21.5'],
    ['1/3', '0'],
    ['2^60', '1.152921504606847e+18'],
    ['(1', 'error 2: right parenthesis expected at column 3'],
  ];
  for (const [text, want] of cases) {
    await line.fill(text);
    await line.press('Enter');
    await idle();
    const out = await page.locator('#history li:is(.out, .bad)').last().textContent();
    assert.equal(out.split('\n')[0], want, text);
  }
  assert.equal((await host(srv, 'expres', 'w')).value, '21.5');
  await line.press('ArrowUp');
  assert.equal(await line.inputValue(), '(1');
  await line.press('ArrowUp');
  assert.equal(await line.inputValue(), '2^60');
  assert.deepEqual(await page.locator('#history li.in').allTextContents(), cases.map((c) => c[0]));
  // The control reads the variable the pane assigned.
  await setprop('StrInput', 'w * 2');
  assert.equal(await shown('NumValue'), '43');
});

test('save, then open the file again: the same form', async () => {
  const before = await hoststate(srv);
  const dl = page.waitForEvent('download');
  await page.locator('#save').click();
  const file = await (await dl).path();
  const saved = readFileSync(file, 'utf8');
  assert.match(saved, /^Begin Form Form1/);
  assert.equal((await dl).suggestedFilename(), 'Form1.frm');
  await page.locator('#tabs button.close').click();
  await idle();
  assert.equal(await page.locator('#noform').isVisible(), true);
  await page.locator('#open').setInputFiles({ name: 'Form1.frm', mimeType: 'text/plain', buffer: Buffer.from(saved) });
  await idle();
  assert.match(await status(), /Form1\.frm opened/);
  assert.deepEqual(await hoststate(srv), before);
  const again = await (await ask(srv, '/api/save')).text();
  assert.equal(again, saved);
  const png = page.waitForEvent('download');
  await page.locator('#export').click();
  const shotfile = await (await png).path();
  assert.deepEqual([...readFileSync(shotfile).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
});

test('a bad file is refused with FILE:LINE and the form stays as it was', async () => {
  const before = await hoststate(srv);
  const pixels = await pagepixels([[30, 30], [150, 70]]);
  const cases = [
    // the file, what the page then says
    ['Begin Form F9\n   Width = 320\n   Begin Calvix A\n      Nope = 1\n   End\nEnd\n', /^cannot open bad\.frm: bad\.frm:4: /],
    ['Begin Form F9\n   Height = 0\nEnd\n', /bad\.frm:2: /],
    ['Begin Form Form1\nEnd\n', /bad\.frm:1: the client already has a form named Form1/],
    ['nothing of a form', /bad\.frm:1: /],
  ];
  for (const [text, want] of cases) {
    await page.locator('#open').setInputFiles({ name: 'bad.frm', mimeType: 'text/plain', buffer: Buffer.from(text) });
    await idle();
    assert.match(await status(), want);
    assert.deepEqual(await hoststate(srv), before);
    assert.deepEqual(await pagepixels([[30, 30], [150, 70]]), pixels);
  }
});

test('New makes another form; the tabs switch between them', async () => {
  const tabs = () => page.locator('#tabs button.tab:not(.close)').allTextContents();
  await page.locator('#new').click();
  await idle();
  let st = await hoststate(srv);
  assert.deepEqual([st.forms, st.form.name, st.form.controls], [['Form1', 'Form2'], 'Form2', []]);
  assert.deepEqual(await tabs(), ['Form1', 'Form2']);
  assert.equal(await page.locator('#formname').textContent(), 'Form2');
  await page.locator('#tabs button', { hasText: 'Form1' }).click();
  await idle();
  assert.equal((await hoststate(srv)).form.name, 'Form1');
  await page.locator('#tabs button', { hasText: 'Form2' }).click();
  await idle();
  await page.locator('#tabs button.close').click();
  await idle();
  st = await hoststate(srv);
  assert.deepEqual([st.forms, st.form.name], [['Form1'], 'Form1']);
  assert.deepEqual(await tabs(), ['Form1']);
});

test('strangers are refused: no token, a wrong one, another Host', { skip: serveronly }, async () => {
  const base = `http://127.0.0.1:${srv.port}`;
  const cases = [
    // path, headers, status
    ['/api/state', {}, 403],
    ['/', {}, 403],
    ['/api/state', { 'X-Calvix-Token': 'f'.repeat(32) }, 403],
    ['/api/state', { 'X-Calvix-Token': srv.token }, 200],
  ];
  for (const [path, headers, want] of cases) {
    const r = await fetch(base + path, { headers });
    assert.equal(r.status, want, `${path} ${JSON.stringify(headers)}`);
  }
  const hosts = [['evil.example', 403], [`evil.example:${srv.port}`, 403], [`localhost:${srv.port}`, 200]];
  for (const [name, want] of hosts) {
    const code = await new Promise((ok, fail) => {
      http.get({ host: '127.0.0.1', port: srv.port, path: '/api/state', headers: { Host: name, 'X-Calvix-Token': srv.token } },
        (res) => { res.resume(); ok(res.statusCode); }).on('error', fail);
    });
    assert.equal(code, want, name);
  }
  // A page of another site can send a form to 127.0.0.1, but not the token.
  const other = await context.newPage();
  await other.setContent(`<form method="post" action="${base}/api/do" enctype="text/plain">
    <input name='{"cmd":"place","args":[1,1],"x":"' value='"}'></form>`);
  const before = await hoststate(srv);
  const resp = other.waitForResponse(() => true);
  await other.evaluate(() => document.forms[0].submit());
  assert.equal((await resp).status(), 403);
  assert.deepEqual(await hoststate(srv), before);
  // It goes with the browser: closing a page that was sent elsewhere by a form can wait forever.
});

test('--both: the compiled program\'s client beside the design environment', async () => {
  const both = await serve(['--both']);
  const p = await context.newPage();
  try {
    await visit(p, both);
    await p.waitForFunction(() => document.body.dataset.busy === '0');
    assert.equal(await p.locator('#client').isVisible(), true);
    await p.locator('#client').selectOption('run');
    await p.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.mode === 'run');
    assert.equal((await hoststate(both)).client, 'run');
    assert.equal(await p.locator('#tool-calvix').isEnabled(), false);
  } finally {
    await p.close();
    assert.equal((await stop(both)).code, 0);
  }
});

test('the screenshot', async () => {
  const loan = await serve([join(examples, 'loan.frm')]);
  const p = await context.newPage();
  try {
    await p.setViewportSize({ width: 1200, height: 760 });
    await visit(p, loan);
    const ready = () => p.waitForFunction(() => document.body.dataset.busy === '0');
    await ready();
    await p.locator('#zoom').selectOption('3');
    await ready();
    await p.locator('#ctlpick').selectOption('Payment');
    await ready();
    // The form made taller, and a control of its own with a text that is no
    // formula: its error shows beside it.
    await p.locator('#ctlpick').selectOption('');
    await ready();
    const height = p.locator('#proptable tr[data-prop="Height"] .value');
    await height.fill('100');
    await height.press('Enter');
    await ready();
    await p.locator('#tool-calvix').click();
    const box = await p.locator('#formimg').boundingBox();
    await p.mouse.click(box.x + 16 * 3, box.y + 56 * 3);
    await ready();
    const ed = p.locator('#proptable tr[data-prop="StrInput"] .value');
    await ed.fill('pay * (1 + r');
    await ed.press('Enter');
    await ready();
    await p.locator('#ctlpick').selectOption('Payment');
    await ready();
    const line = p.locator('#immline');
    for (const t of ['pay', 'pay * n - P', 'r = 0.04/12', '(1 + r']) {
      await line.fill(t);
      await line.press('Enter');
      await ready();
    }
    await p.locator('#reread').click();
    await ready();
    assert.equal(await p.locator('#proptable tr[data-prop="NumValue"] .value').inputValue(), '954.83057');
    await p.locator('#ctlpick').selectOption('Calvix1');
    await ready();
    assert.match(await p.locator('#proptable tr.inlinewhy').textContent(), /error 2: right parenthesis expected/);
    writeFileSync(shot, await p.screenshot());
  } finally {
    assert.equal((await stop(loan)).code, 0);
  }
});
