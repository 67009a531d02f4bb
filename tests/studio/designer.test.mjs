// SPDX-License-Identifier: MIT
// Calvix Studio as a form designer uses it, in a real headless browser, at
// two screen sizes: quick clicks and keys, undo, the variables, the form's
// own properties, the grid, several controls at once, two tabs, a Studio
// that stops and starts again. Each case starts its own calvix-host, so any
// one runs alone. Needs calvix-host (CALVIX_HOST) and Debian's chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import { chromium } from 'playwright-core';
import { serve, stop, host, hoststate, browseropts, visit, ask, serveronly } from './harness.mjs';

const sizes = [[1280, 800], [800, 600]];

async function freeport() {
  return new Promise((ok) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => ok(p));
    });
  });
}

const rect = (st, name) => {
  const c = st.form && st.form.controls.find((k) => k.name === name);
  return c ? [c.x, c.y, c.w, c.h] : null;
};
const names = (st) => (st.form ? st.form.controls.map((c) => c.name) : []);

let browser;
before(async () => {
  browser = await chromium.launch(browseropts());
});
after(async () => {
  await browser?.close();
});

// A page on a fresh Studio, at one screen size; the grid as given.
async function fresh([w, h], { args = [], grid = '0' } = {}) {
  const srv = await serve(args);
  const context = await browser.newContext({ viewport: { width: w, height: h }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`the page threw: ${e.message}`));
  const s = { srv, context, page, errors };
  await visit(page, srv);
  await idle(page);
  if (await page.locator('#grid').count()) await page.locator('#grid').selectOption(grid);
  s.close = async () => {
    await context.close();
    if (srv.proc.exitCode === null) assert.equal((await stop(srv)).code, 0, srv.stderr());
    rmSync(srv.tmp, { recursive: true, force: true });
    assert.deepEqual(errors, []);
  };
  return s;
}

// Every queued action ended: the page answers again. A page that waits for
// ever fails here, not by the suite's time limit.
async function idle(page, timeout = 5000) {
  await page.waitForFunction(() => document.body.dataset.busy === '0', null, { timeout });
}

// A point of the form on the screen, the designer scrolled to it first
// when it is out of view, as a person scrolls.
async function screenat(page, x, y) {
  const z = Number(await page.locator('#zoom').inputValue());
  const at = async () => {
    // The picture is swapped for a new one when the form changes: look again.
    let box;
    while (!(box = await page.locator('#formimg').boundingBox()));
    return [box.x + (x + 0.5) * z, box.y + (y + 0.5) * z];
  };
  const pt = await at();
  const d = await page.locator('#designer').boundingBox();
  if (pt[0] < d.x + 4 || pt[0] > d.x + d.width - 20 || pt[1] < d.y + 4 || pt[1] > d.y + d.height - 20)
    await page.locator('#designer').evaluate((e, [dx, dy]) => e.scrollBy(dx, dy), [pt[0] - (d.x + d.width / 2), pt[1] - (d.y + d.height / 2)]);
  return at();
}
async function click(page, x, y, { modifiers = [] } = {}) {
  for (const k of modifiers) await page.keyboard.down(k);
  await page.mouse.click(...(await screenat(page, x, y)));
  for (const k of modifiers) await page.keyboard.up(k);
}
async function drag(page, from, to, { alt = false } = {}) {
  await page.mouse.move(...(await screenat(page, ...from)));
  await page.mouse.down();
  if (alt) await page.keyboard.down('Alt');
  await page.mouse.move(...(await screenat(page, ...to)), { steps: 4 });
  await page.mouse.up();
  if (alt) await page.keyboard.up('Alt');
  await idle(page);
}
async function placeat(page, x, y) {
  await page.locator('#tool-calvix').click();
  await click(page, x, y);
  await idle(page);
}
const value = (page, prop) => page.locator(`#proptable tr[data-prop="${prop}"] .value`);
async function setprop(page, prop, v) {
  await value(page, prop).fill(v);
  await value(page, prop).press('Enter');
  await idle(page);
}
const status = async (page) => page.locator((await page.locator('#msg').count()) ? '#msg' : '#status').textContent();
async function selectctl(page, name) {
  await page.locator('#ctlpick').selectOption(name);
  await idle(page);
}
async function immediate(page, text) {
  await page.locator('#immline').fill(text);
  await page.locator('#immline').press('Enter');
  await idle(page);
}

// Each case runs at each size.
function each(name, fn, opts = {}) {
  for (const size of sizes) test(`${name} (${size.join('x')})`, opts, () => fn(size));
}

// The faults a designer met.

each('an edit left without Enter, then a click on the form, on Run, twice on Run: the page keeps answering', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    await placeat(page, 20, 20);
    const gestures = [
      ['a click on an empty spot', () => click(page, 200, 150)],
      ['Read again', () => page.locator('#reread').click()],
      ['Run, then Design', async () => {
        await page.locator('#modes button[data-mode="run"]').click();
        await page.locator('#modes button[data-mode="design"]').click();
      }],
      ['a double click on Run', async () => {
        await page.locator('#modes button[data-mode="run"]').dblclick();
        await page.locator('#modes button[data-mode="design"]').click();
      }],
    ];
    for (const [i, [what, gesture]] of gestures.entries()) {
      await selectctl(page, 'Calvix1');
      await value(page, 'StrInput').fill(`${i} + 1`);
      await gesture();
      await idle(page);
      assert.equal((await host(srv, 'expres', 'nothing')).ok, true);
      // Still alive: a placement with the tool and Delete work.
      await placeat(page, 100, 100);
      assert.deepEqual(rect(await hoststate(srv), 'Calvix2'), [100, 100, 28, 28], what);
      await page.locator('#surface').press('Delete');
      await idle(page);
      assert.deepEqual(names(await hoststate(srv)), ['Calvix1'], what);
    }
    await selectctl(page, 'Calvix1');
    assert.equal(await value(page, 'StrInput').inputValue(), '3 + 1');
  } finally {
    await s.close();
  }
});

each('a click lands where it is when the designer scrolls', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    await page.locator('#zoom').selectOption('3');
    await idle(page);
    for (let i = 0; i < 5; ++i) await immediate(page, `${i}`);
    await page.locator('#immline').focus();
    const cases = [[100, 150, 'Calvix1'], [250, 200, 'Calvix2'], [10, 220, 'Calvix3']];
    for (const [x, y, name] of cases) {
      // Out of view: scroll the designer to it, as a person does.
      const pt = await screenat(page, x, y);
      const d = await page.locator('#designer').boundingBox();
      await page.locator('#designer').evaluate((e, [dx, dy]) => e.scrollBy(dx, dy), [pt[0] - (d.x + d.width / 2), pt[1] - (d.y + d.height / 2)]);
      await page.locator('#immline').focus();
      await placeat(page, x, y);
      assert.deepEqual(rect(await hoststate(srv), name), [x, y, 28, 28], name);
    }
  } finally {
    await s.close();
  }
});

each('ten quick presses of an arrow key move ten pixels', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    await placeat(page, 40, 40);
    await page.locator('#surface').focus();
    for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowRight');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowDown');
    await idle(page);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [50, 43, 28, 28]);
    assert.match(await page.locator('#pos').textContent(), /50, 43 +28 × 28/);
  } finally {
    await s.close();
  }
});

each('a Studio that stops says so; started again with its token file, it takes the page back', async (size) => {
  const dir = mkdtempSync(join(tmpdir(), 'studio-restart-'));
  const tokens = join(dir, 'token');
  const port = await freeport();
  let srv = await serve(['--token-file', tokens], { port });
  const context = await browser.newContext({ viewport: { width: size[0], height: size[1] } });
  const page = await context.newPage();
  try {
    assert.equal(statSync(tokens).mode & 0o777, 0o600);
    await page.goto(srv.url);
    await idle(page);
    if (await page.locator('#grid').count()) await page.locator('#grid').selectOption('0');
    await placeat(page, 30, 30);
    assert.equal((await stop(srv, { keep: true })).code, 0);
    await immediate(page, '6 * 7');
    const banner = page.locator('#banner');
    assert.equal(await banner.isVisible(), true);
    assert.match(await banner.textContent(), /The Studio stopped.*Start calvix-host --serve again/);
    assert.match(await page.locator('#history li').last().textContent(), /no answer: the Studio is not running/);
    assert.equal(await page.locator('#frame').evaluate((f) => f.classList.contains('offline')), true);
    const text = await page.locator('body').textContent();
    assert.doesNotMatch(text, /TypeError|Failed to fetch|undefined/);
    // Nothing is placed while it is away.
    await page.locator('#tool-calvix').click();
    await click(page, 100, 100);
    // The same port and token file: the page sees the new Studio and its empty form.
    srv = await serve(['--token-file', tokens], { port, tmp: srv.tmp });
    await page.waitForFunction(() => document.getElementById('banner').hidden, null, { timeout: 8000 });
    await idle(page);
    assert.match(await status(page), /started again/);
    assert.deepEqual(await page.locator('#ctlpick option').allTextContents(), ['(the form Form1)']);
    await placeat(page, 60, 70);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [60, 70, 28, 28]);
    // Started again without the file: another token, and the page says what to do.
    assert.equal((await stop(srv, { keep: true })).code, 0);
    srv = await serve([], { port, tmp: srv.tmp });
    await page.waitForFunction(() => /another token/.test(document.getElementById('banner').textContent), null, { timeout: 8000 });
    // A reload with the old token is a page that says so, not bare JSON.
    const res = await page.reload();
    assert.equal(res.status(), 403);
    assert.doesNotMatch(await page.locator('body').textContent(), /^\s*\{/);
  } finally {
    await context.close();
    if (srv.proc.exitCode === null) await stop(srv);
    rmSync(srv.tmp, { recursive: true, force: true });
    rmSync(dir, { recursive: true, force: true });
  }
}, { skip: serveronly });

each('two tabs: a move in one is never undone by the other; each learns of the other\'s changes', async (size) => {
  const s = await fresh(size);
  const other = await s.context.newPage();
  try {
    const { page, srv } = s;
    await placeat(page, 40, 40);
    await other.goto(srv.url);
    await idle(other);
    if (await other.locator('#grid').count()) await other.locator('#grid').selectOption('0');
    await other.locator('#ctlpick').selectOption('Calvix1');
    await idle(other);
    // The first tab moves it; the second, not yet told, nudges its old copy.
    await selectctl(page, 'Calvix1');
    await drag(page, [45, 45], [105, 85]);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [100, 80, 28, 28]);
    await other.locator('#surface').focus();
    await other.keyboard.press('ArrowRight');
    await idle(other);
    const [x, y] = rect(await hoststate(srv), 'Calvix1');
    assert.ok(y === 80 && (x === 100 || x === 101), `the move was undone: ${x}, ${y}`);
    // It shows where the control is now, without a click.
    await placeat(page, 200, 150);
    await other.waitForFunction(() => [...document.querySelectorAll('#ctlpick option')].some((o) => o.value === 'Calvix2'), null, { timeout: 5000 });
    const sel = await other.locator('#selection').boundingBox();
    const img = await other.locator('#formimg').boundingBox();
    const z = Number(await other.locator('#zoom').inputValue());
    assert.equal(Math.round((sel.x - img.x) / z), rect(await hoststate(srv), 'Calvix1')[0]);
  } finally {
    await other.close();
    await s.close();
  }
}, { skip: serveronly });

each('the keyboard, the property list, read-only values, the status line, many forms, the edges', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    // Open is a button that Tab reaches and Enter presses.
    await page.locator('#new').focus();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'openbtn');
    const chooser = page.waitForEvent('filechooser');
    // Waiting starts the browser's interception of the chooser: one round
    // trip makes sure it has before the key goes.
    await page.evaluate(() => 0);
    await page.keyboard.press('Enter');
    await chooser;
    await placeat(page, 20, 20);
    // Tab walks down the list after a commit, and what is typed there stays.
    const order = await page.locator('#proptable tr').evaluateAll((r) => r.map((t) => t.dataset.prop));
    await value(page, 'Tag').fill('first');
    await page.keyboard.press('Tab');
    await idle(page);
    await page.keyboard.type('2');
    assert.equal(await page.evaluate(() => document.activeElement.closest('tr')?.dataset.prop), order[order.indexOf('Tag') + 1]);
    assert.equal(await page.evaluate(() => document.activeElement.value), '2');
    await page.keyboard.press('Escape');
    const tag = await ask(srv, '/api/props?ctl=Calvix1');
    assert.equal((await tag.json()).props.find((p) => p.name === 'Tag').value, 'first');
    await value(page, 'StrInput').fill('1 + 2');
    await page.keyboard.press('Enter');
    await idle(page);
    assert.equal(await page.evaluate(() => document.activeElement.closest('tr')?.dataset.prop), 'StrInput');
    assert.equal(await value(page, 'NumValue').inputValue(), '3');
    // Read-only values cannot be typed in.
    await value(page, 'NumValue').focus();
    await page.keyboard.type('99');
    assert.equal(await value(page, 'NumValue').inputValue(), '3');
    // A size the host keeps is said so, and an old message goes with the next action.
    await setprop(page, 'Width', '50');
    assert.match(await status(page), /Width stays 28/);
    assert.doesNotMatch(await status(page), /Width set/);
    await setprop(page, 'Left', 'twelve');
    assert.match(await status(page), /whole number/);
    await page.locator('#surface').focus();
    await page.keyboard.press('ArrowRight');
    await idle(page);
    assert.equal(await status(page), '');
    // The north-west handle sizes: the control does not wander off.
    const h = await page.locator('#selection .handle.nw').boundingBox();
    await page.mouse.move(h.x + 3, h.y + 3);
    await page.mouse.down();
    await page.mouse.move(h.x - 17, h.y - 13, { steps: 4 });
    await page.mouse.up();
    await idle(page);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [21, 20, 28, 28]);
    // Dragged far past an edge, it stays on the form to be grabbed again.
    await drag(page, [30, 30], [400, 400]);
    const [x, y] = rect(await hoststate(srv), 'Calvix1');
    assert.ok(x <= 316 && y <= 236, `${x}, ${y}`);
    await drag(page, [x + 1, y + 1], [50, 50]);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1').slice(2), [28, 28]);
    // Sixteen forms: the current tab and Close stay in sight.
    for (let i = 0; i < 15; ++i) {
      await page.locator('#new').click();
      await idle(page);
    }
    assert.equal((await hoststate(srv)).forms.length, 16);
    for (const sel of ['#tabs button.tab.on', '#tabs button.close']) {
      const b = await page.locator(sel).boundingBox();
      assert.ok(b.x >= 0 && b.x + b.width <= size[0] && b.y >= 0 && b.y + b.height <= size[1], `${sel} off screen: ${JSON.stringify(b)}`);
    }
  } finally {
    await s.close();
  }
});

// What a form designer has.

each('undo and redo reach every kind of change, across forms', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    const snap = async () => {
      const st = await hoststate(srv);
      const out = { forms: st.forms, form: st.form && st.form.name, size: st.form && [st.form.width, st.form.height], ctls: {} };
      for (const c of st.form ? st.form.controls : []) {
        const p = await ask(srv, `/api/props?ctl=${c.name}`);
        const j = await p.json();
        out.ctls[c.name] = [c.x, c.y, c.w, c.h, j.props.find((q) => q.name === 'StrInput').value, j.props.find((q) => q.name === 'Tag').value];
      }
      return out;
    };
    const states = [await snap()];
    const steps = [
      ['place', () => placeat(page, 30, 30)],
      ['place another', () => placeat(page, 100, 60)],
      ['move', () => drag(page, [105, 65], [155, 95])],
      ['set StrInput', () => setprop(page, 'StrInput', 'q = 7')],
      ['rename', () => setprop(page, 'Name', 'Seven')],
      ['delete', async () => {
        await selectctl(page, 'Calvix1');
        await page.locator('#surface').press('Delete');
        await idle(page);
      }],
      ['form width', async () => {
        await selectctl(page, '');
        await setprop(page, 'Width', '400');
      }],
      ['new form', async () => {
        await page.locator('#new').click();
        await idle(page);
      }],
      ['place on it', () => placeat(page, 10, 10)],
    ];
    for (const [, fn] of steps) {
      await fn();
      states.push(await snap());
    }
    assert.deepEqual(states.at(-1).forms, ['Form1', 'Form2']);
    assert.deepEqual(states[6].ctls.Seven.slice(0, 5), [150, 90, 28, 28, 'q = 7']);
    assert.deepEqual(states[7].size, [400, 240]);
    // Ctrl+Z all the way back, each step in turn; Ctrl+Y all the way forward.
    await page.locator('#surface').focus();
    for (let i = steps.length - 1; i >= 0; --i) {
      await page.keyboard.press('Control+z');
      await idle(page);
      const now = await snap();
      assert.deepEqual({ ...now, form: undefined }, { ...states[i], form: undefined }, `undo ${steps[i][0]}`);
      assert.match(await status(page), /undone/);
    }
    assert.equal(await page.locator('#undo').isDisabled(), true);
    for (let i = 0; i < steps.length; ++i) {
      await page.keyboard.press('Control+y');
      await idle(page);
      assert.deepEqual({ ...(await snap()), form: undefined }, { ...states[i + 1], form: undefined }, `redo ${steps[i][0]}`);
    }
    await page.locator('#undo').click();
    await idle(page);
    assert.deepEqual(names(await hoststate(srv)), []);
  } finally {
    await s.close();
  }
});

each('the variables pane: names from a control and the Immediate pane, Reset, and a full table', async (size) => {
  const s = await fresh(size);
  try {
    const { page } = s;
    const vars = async () => page.locator('#vartable tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
    assert.deepEqual((await vars()).map((r) => r[0]), ['pi', 'PI', 'Pi', 'e']);
    await placeat(page, 20, 20);
    await setprop(page, 'StrInput', 'rate = 5');
    await immediate(page, 'half = rate / 2.0');
    assert.deepEqual((await vars()).slice(4), [['rate', 'Integer', '5'], ['half', 'Double', '2.5']]);
    for (const n of ['a', 'b', 'c', 'd']) await immediate(page, `${n} = 1`);
    assert.match(await page.locator('#varcount').textContent(), /10 of 10 names: the table is full/);
    await immediate(page, 'one = 1');
    const last = page.locator('#history li').last();
    assert.match(await last.textContent(), /error 13: too many variables.*\n.*\n *\^\nthe variable table is full/s);
    await last.locator('button').click();
    await idle(page);
    assert.deepEqual((await vars()).map((r) => r[0]), ['pi', 'PI', 'Pi', 'e']);
    // The control's read makes its name again.
    await page.locator('#reread').click();
    await idle(page);
    assert.deepEqual((await vars()).slice(4), [['rate', 'Integer', '5']]);
    await page.locator('#varreset').click();
    await idle(page);
    assert.equal((await vars()).length, 4);
  } finally {
    await s.close();
  }
});

each('the form\'s own properties; Close asks before losing changes; leaving the page warns', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    assert.deepEqual(await page.locator('#proptable tr').evaluateAll((r) => r.map((t) => t.dataset.prop)), ['Name', 'Width', 'Height']);
    await setprop(page, 'Name', 'Main');
    await setprop(page, 'Height', '300');
    let st = await hoststate(srv);
    assert.deepEqual([st.forms, st.form.width, st.form.height], [['Main'], 320, 300]);
    assert.equal(await page.locator('#formname').textContent(), 'Main');
    await setprop(page, 'Width', '0');
    assert.match(await status(page), /width must be a whole number from 1/);
    await placeat(page, 10, 10);
    assert.deepEqual(await page.locator('#tabs button.tab:not(.close)').allTextContents(), ['Main *']);
    // Close asks; No keeps the form.
    const answers = [[false, ['Main']], [true, []]];
    for (const [yes, forms] of answers) {
      page.once('dialog', (d) => (yes ? d.accept() : d.dismiss()));
      await page.locator('#tabs button.close').click();
      await idle(page);
      st = await hoststate(srv);
      assert.deepEqual(st.forms, forms);
    }
    await page.locator('#new').click();
    await idle(page);
    await placeat(page, 10, 10);
    // A download is a save: the form is no longer changed.
    const dl = page.waitForEvent('download');
    await page.locator('#save').click();
    await dl;
    await idle(page);
    assert.deepEqual((await hoststate(srv)).dirty, []);
    await placeat(page, 50, 10);
    assert.equal(await page.evaluate(() => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    }), true);
  } finally {
    await s.close();
  }
});

each('the grid: dots, snapping, Alt to place freely, Ctrl+arrow by the grid, Shift+arrow sizes, the status bar', async (size) => {
  const s = await fresh(size, { grid: '8' });
  try {
    const { page, srv } = s;
    assert.notEqual(await page.locator('#griddots').evaluate((d) => getComputedStyle(d).backgroundImage), 'none');
    await placeat(page, 13, 21);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [16, 24, 28, 28]);
    await drag(page, [20, 30], [31, 33]);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [24, 24, 28, 28]);
    await drag(page, [30, 30], [33, 35], { alt: true });
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [27, 29, 28, 28]);
    await page.locator('#surface').focus();
    const keys = [['Control+ArrowRight', [32, 29]], ['Control+ArrowDown', [32, 32]], ['Control+ArrowDown', [32, 40]],
      ['Control+ArrowLeft', [24, 40]], ['ArrowLeft', [23, 40]], ['Control+ArrowUp', [23, 32]]];
    for (const [key, [x, y]] of keys) {
      await page.keyboard.press(key);
      await idle(page);
      assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [x, y, 28, 28], key);
      assert.match(await page.locator('#pos').textContent(), new RegExp(`Calvix1 +${x}, ${y} +28 × 28`));
    }
    await page.keyboard.press('Shift+ArrowRight');
    await idle(page);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [23, 32, 28, 28]);
    assert.match(await status(page), /keeps 28 × 28/);
    // While dragging, the status bar follows the outline.
    await page.mouse.move(...(await screenat(page, 30, 40)));
    await page.mouse.down();
    await page.mouse.move(...(await screenat(page, 70, 80)), { steps: 3 });
    assert.match(await page.locator('#pos').textContent(), /^64, 72 +28 × 28$/);
    await page.mouse.up();
    await idle(page);
  } finally {
    await s.close();
  }
});

each('several controls: Shift and Ctrl+click, a rubber band, align, move and delete together, copy and paste', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    for (const [x, y] of [[20, 20], [80, 30], [150, 50], [20, 150]]) await placeat(page, x, y);
    await click(page, 25, 25);
    await click(page, 85, 35, { modifiers: ['Shift'] });
    await click(page, 155, 55, { modifiers: ['Control'] });
    await idle(page);
    assert.match(await page.locator('#pos').textContent(), /^3 selected/);
    await page.locator('#aligntop').click();
    await idle(page);
    let st = await hoststate(srv);
    assert.deepEqual(['Calvix1', 'Calvix2', 'Calvix3'].map((n) => rect(st, n)[1]), [20, 20, 20]);
    await page.locator('#samesize').click();
    await idle(page);
    // Ctrl+click takes one out again; a drag moves the rest together.
    await click(page, 25, 25, { modifiers: ['Control'] });
    await idle(page);
    await drag(page, [85, 25], [95, 45]);
    st = await hoststate(srv);
    assert.deepEqual([rect(st, 'Calvix1'), rect(st, 'Calvix2'), rect(st, 'Calvix3')],
      [[20, 20, 28, 28], [90, 40, 28, 28], [160, 40, 28, 28]]);
    await click(page, 25, 25, { modifiers: ['Shift'] });
    await idle(page);
    await page.locator('#alignleft').click();
    await idle(page);
    st = await hoststate(srv);
    assert.deepEqual(['Calvix1', 'Calvix2', 'Calvix3'].map((n) => rect(st, n)[0]), [90, 90, 90]);
    // A rubber band from an empty spot selects what it touches.
    await drag(page, [5, 140], [60, 200]);
    assert.match(await page.locator('#pos').textContent(), /^Calvix4 /);
    await drag(page, [80, 10], [140, 75]);
    assert.match(await page.locator('#pos').textContent(), /^3 selected/);
    await page.keyboard.press('ArrowDown');
    await idle(page);
    st = await hoststate(srv);
    assert.deepEqual([rect(st, 'Calvix1')[1], rect(st, 'Calvix2')[1], rect(st, 'Calvix3')[1]], [21, 41, 41]);
    // Copy and paste: the first free names, the same texts, one grid step off.
    await selectctl(page, 'Calvix4');
    await setprop(page, 'StrInput', 'k = 2');
    await setprop(page, 'Name', 'Rate');
    await page.locator('#surface').focus();
    await page.keyboard.press('Control+c');
    await idle(page);
    await page.keyboard.press('Control+v');
    await idle(page);
    await page.keyboard.press('Control+v');
    await idle(page);
    st = await hoststate(srv);
    assert.deepEqual(names(st), ['Calvix1', 'Calvix2', 'Calvix3', 'Rate', 'Rate1', 'Rate2']);
    assert.deepEqual(rect(st, 'Rate1'), [28, 158, 28, 28]);
    await selectctl(page, 'Rate2');
    assert.equal(await value(page, 'StrInput').inputValue(), 'k = 2');
    // A group goes with one Delete, and comes back with one undo.
    await click(page, 95, 25);
    await click(page, 95, 50, { modifiers: ['Shift'] });
    await page.keyboard.press('Delete');
    await idle(page);
    assert.deepEqual(names(await hoststate(srv)), ['Calvix2', 'Rate', 'Rate1', 'Rate2']);
    await page.keyboard.press('Control+z');
    await idle(page);
    assert.deepEqual(names(await hoststate(srv)).sort(), ['Calvix1', 'Calvix2', 'Calvix3', 'Rate', 'Rate1', 'Rate2']);
  } finally {
    await s.close();
  }
});

each('errors in sight: the reason beside StrInput, names on the form, Immediate errors with a caret, Clear', async (size) => {
  const s = await fresh(size);
  try {
    const { page } = s;
    await placeat(page, 20, 20);
    assert.equal(await page.locator('#why').isHidden(), true);
    await setprop(page, 'StrInput', '2 * (3 + ');
    const why = page.locator('#proptable tr.inlinewhy');
    assert.equal(await why.isVisible(), true);
    assert.equal(await why.textContent(), 'error 5: syntax error at column 10\n2 * (3 + \n         ^');
    assert.equal(await page.locator('#why').isVisible(), true);
    await setprop(page, 'StrInput', '2 * 3');
    assert.equal(await why.count(), 0);
    assert.equal(await page.locator('#why').isHidden(), true);
    assert.deepEqual(await page.locator('#labels .label').allTextContents(), ['Calvix1']);
    assert.equal(await page.locator('#labels .tip').getAttribute('title'), 'Calvix1');
    await immediate(page, '1 +* 2');
    const bad = page.locator('#history li.bad').last();
    assert.equal(await bad.textContent(), 'error 5: syntax error at column 4\n1 +* 2\n   ^');
    assert.notEqual(await bad.evaluate((e) => getComputedStyle(e).color), await page.locator('#history li.in').last().evaluate((e) => getComputedStyle(e).color));
    await page.locator('#immclear').click();
    assert.equal(await page.locator('#history li').count(), 0);
    await page.locator('#immline').press('ArrowUp');
    assert.equal(await page.locator('#immline').inputValue(), '1 +* 2');
  } finally {
    await s.close();
  }
});

each('run mode looks like one: the caption, no editing, the toolbox greyed', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    await placeat(page, 20, 20);
    await page.locator('#modes button[data-mode="run"]').click();
    await idle(page);
    assert.match(await page.locator('#caption').textContent(), /Form1.*\[run\]/);
    assert.match(await page.title(), /\[run\]/);
    assert.equal(await page.locator('#tool-calvix').isDisabled(), true);
    assert.ok(Number(await page.locator('#tool-calvix').evaluate((b) => getComputedStyle(b).opacity)) < 1);
    await selectctl(page, 'Calvix1');
    assert.equal(await value(page, 'StrInput').isEditable(), false);
    assert.equal(await value(page, 'Tag').isEditable(), false);
    assert.equal(await page.locator('#labels .label').count(), 0);
    await page.locator('#surface').focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Delete');
    await idle(page);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [20, 20, 28, 28]);
    await page.locator('#modes button[data-mode="design"]').click();
    await idle(page);
    assert.doesNotMatch(await page.locator('#caption').textContent(), /\[run\]/);
    assert.equal(await value(page, 'Tag').isEditable(), true);
  } finally {
    await s.close();
  }
});

each('drawing a control: a rectangle dragged with the tool, a double-click on the tool', async (size) => {
  const s = await fresh(size);
  try {
    const { page, srv } = s;
    await page.locator('#tool-calvix').click();
    await drag(page, [40, 50], [100, 90]);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix1'), [40, 50, 28, 28]);
    assert.match(await status(page), /Calvix1 placed; it keeps 28 × 28/);
    // Dragged up and to the left: the rectangle is the same.
    await page.locator('#tool-calvix').click();
    await drag(page, [150, 140], [110, 120]);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix2'), [110, 120, 28, 28]);
    await page.locator('#tool-calvix').dblclick();
    await idle(page);
    assert.deepEqual(rect(await hoststate(srv), 'Calvix3'), [146, 106, 28, 28]);
    assert.equal(await page.locator('#tool-pointer').evaluate((b) => b.classList.contains('picked')), true);
  } finally {
    await s.close();
  }
});
