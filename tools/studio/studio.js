// SPDX-License-Identifier: MIT
// Calvix Studio: the page side. Every action goes to the host, and then the
// page asks the host how things now stand; it never works out on its own
// what the host did.
'use strict';

const token = document.querySelector('meta[name="calvix-token"]').content;
const $ = (id) => document.getElementById(id);

let st = null;          // the host's last answered state
let selected = null;    // the selected control's name
let props = null;       // the host's last answer for its properties
let zoom = 2;
let tool = 'pointer';
let busy = 0;
const typed = [];       // the immediate pane's history
let recall = 0;

function setbusy(d) {
  busy += d;
  document.body.dataset.busy = busy > 0 ? '1' : '0';
}

// The client and form this page edits. Every request names them, so two
// pages (tabs) each edit their own form; the host's answers move them.
let view = {};

// A path with the page's view added to its query.
function withview(path) {
  const u = new URL(path, location.href);
  if (view.client) u.searchParams.set('client', view.client);
  if (view.client && !u.searchParams.has('form')) u.searchParams.set('form', view.form || '');
  return u.pathname + u.search;
}

// Every request goes out here. The token rides in its header when the page
// was given one; a page opened through the one-time address has a cookie
// instead, which the browser sends itself.
async function api(path, opts = {}) {
  const headers = Object.assign(token ? { 'X-Calvix-Token': token } : {}, opts.headers || {});
  const res = await fetch(withview(path), Object.assign({}, opts, { headers }));
  const type = res.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) {
    const j = await res.json();
    if (!res.ok && j.ok === undefined) j.ok = false;
    if (j.view) view = j.view;
    return j;
  }
  if (!res.ok) return { ok: false, error: `the server answered ${res.status}` };
  return { ok: true, blob: await res.blob(), res };
}

function act(cmd, ...args) {
  return api('/api/do', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args: args.map(String), client: view.client, form: view.client ? view.form || null : undefined }),
  });
}

function say(text, bad) {
  const s = $('status');
  s.textContent = text || '';
  s.className = bad ? 'bad' : '';
}

// One user action: run it, report a refusal, then show the host as it is.
async function action(fn, opts = {}) {
  setbusy(1);
  try {
    const r = await fn();
    if (r && r.ok === false) say(r.error, true);
    else if (!opts.quiet) say(opts.done ? opts.done(r) : '');
    if (r && r.name && opts.select) selected = r.name;
    await refresh(opts.reread !== false);
    return r;
  } catch (e) {
    say(String(e), true);
  } finally {
    setbusy(-1);
  }
}

function modeof() {
  if (!st || !st.clients) return 'design';
  const c = st.clients.find((c) => c.name === st.client);
  return c ? c.mode : 'design';
}

async function refresh(reread) {
  st = await api('/api/state');
  const form = st.form;
  if (form && selected && !form.controls.some((c) => c.name === selected)) selected = null;
  if (!form) selected = null;
  showbar();
  showtabs();
  await showform();
  if (reread || !props || !selected || props.name !== selected) await readprops();
  else showgeometry();
  showprops();
}

function showbar() {
  const pick = $('client');
  pick.replaceChildren(...st.clients.map((c) => new Option(`${c.name} client`, c.name, false, c.name === st.client)));
  pick.hidden = st.clients.length < 2;
  const mode = modeof();
  for (const b of document.querySelectorAll('#modes button')) b.classList.toggle('on', b.dataset.mode === mode);
  document.body.dataset.mode = mode;
  const design = mode === 'design';
  $('tool-calvix').disabled = !design;
  if (!design) picktool('pointer');
}

function showtabs() {
  const tabs = $('tabs');
  tabs.replaceChildren();
  for (const name of st.forms || []) {
    const b = document.createElement('button');
    b.textContent = name;
    b.className = st.form && st.form.name === name ? 'tab on' : 'tab';
    b.onclick = () => action(() => act('form', name));
    tabs.append(b);
  }
  if (st.form) {
    const x = document.createElement('button');
    x.textContent = 'Close form';
    x.className = 'tab close';
    x.onclick = () => action(() => act('close'));
    tabs.append(x);
  }
}

// The form's pixels are the host's: its own PNG, shown at a whole zoom.
function showform() {
  const form = st.form;
  $('frame').hidden = !form;
  $('noform').hidden = !!form;
  if (!form) return Promise.resolve();
  $('formname').textContent = form.name;
  const img = $('formimg');
  img.style.width = `${form.width * zoom}px`;
  img.style.height = `${form.height * zoom}px`;
  $('frame').style.width = `${form.width * zoom + 8}px`;
  showselection();
  return new Promise((done) => {
    img.onload = img.onerror = () => done();
    img.src = withview(`/api/form.png?token=${token}&stamp=${st.stamp}`);
  });
}

function ctlnamed(name) {
  return st && st.form ? st.form.controls.find((c) => c.name === name) : null;
}

function place(el, x, y, w, h) {
  el.style.left = `${x * zoom}px`;
  el.style.top = `${y * zoom}px`;
  el.style.width = `${w * zoom}px`;
  el.style.height = `${h * zoom}px`;
}

const handles = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

function showselection() {
  const sel = $('selection');
  const c = ctlnamed(selected);
  if (!c || modeof() !== 'design') {
    sel.hidden = true;
    return;
  }
  sel.hidden = false;
  place(sel, c.x, c.y, c.w, c.h);
  if (!sel.childElementCount)
    for (const h of handles) {
      const d = document.createElement('div');
      d.className = `handle ${h}`;
      d.dataset.handle = h;
      sel.append(d);
    }
}

async function readprops() {
  props = selected ? await api(`/api/props?ctl=${encodeURIComponent(selected)}`) : null;
  if (props && !props.ok) {
    say(props.error, true);
    props = null;
  }
}

// After a move the geometry comes from the host's state; nothing else of
// the properties is read again, so nothing is evaluated.
function showgeometry() {
  const c = ctlnamed(selected);
  if (!c || !props) return;
  const geo = { Left: c.x, Top: c.y, Width: c.w, Height: c.h };
  for (const p of props.props) if (p.name in geo) p.value = String(geo[p.name]);
}

function showprops() {
  const pick = $('ctlpick');
  const names = st.form ? st.form.controls.map((c) => c.name) : [];
  pick.replaceChildren(new Option('(no control selected)', ''), ...names.map((n) => new Option(n, n, false, n === selected)));
  const body = $('proptable').tBodies[0];
  body.replaceChildren();
  $('reread').disabled = !props;
  $('why').hidden = true;
  if (!props) {
    $('whyout').hidden = true;
    return;
  }
  for (const p of props.props) {
    const tr = document.createElement('tr');
    tr.dataset.prop = p.name;
    const name = document.createElement('th');
    name.textContent = p.name;
    const type = document.createElement('td');
    type.className = 'type';
    type.textContent = p.writable ? p.type : `${p.type}, read-only`;
    const cell = document.createElement('td');
    const ed = document.createElement(p.type === 'Text' ? 'textarea' : 'input');
    ed.className = 'value';
    ed.spellcheck = false;
    if (p.type === 'Text') ed.rows = 1;
    ed.value = p.value === null ? '' : p.value;
    if (p.value === null) ed.placeholder = p.error || 'cannot be read';
    if (!p.writable) {
      tr.className = 'readonly';
      ed.title = p.readonly;
    }
    ed.onkeydown = (e) => {
      if (e.key === 'Enter' && !e.shiftKey) {
        e.preventDefault();
        commit(p.name, ed.value);
      } else if (e.key === 'Escape') {
        ed.value = p.value === null ? '' : p.value;
      }
    };
    ed.onchange = () => commit(p.name, ed.value);
    cell.append(ed);
    tr.append(name, type, cell);
    body.append(tr);
    if (p.name === 'IsNumExpr' && p.value === 'False') $('why').hidden = false;
  }
}

let committing = null;
function commit(prop, value) {
  const p = props && props.props.find((q) => q.name === prop);
  if (!p || value === (p.value === null ? '' : p.value) || committing === prop) return;
  committing = prop;
  const name = selected;
  $('whyout').hidden = true;
  return action(
    async () => {
      const r = await act('set', name, prop, value);
      if (r.ok && prop === 'Name') selected = value;
      return r;
    },
    { done: () => `${name}.${prop} set` },
  ).finally(() => (committing = null));
}

// Byte offsets of the engine are of the UTF-8 text; the caret goes under
// the character that holds that byte.
function caretat(text, column) {
  const enc = new TextEncoder();
  let bytes = 0;
  let chars = 0;
  for (const ch of text) {
    if (bytes >= column - 1) break;
    bytes += enc.encode(ch).length;
    chars += 1;
  }
  return chars;
}

function showwhy(text, r) {
  const out = $('whyout');
  out.hidden = false;
  if (!r.ok) {
    out.textContent = r.error;
    return;
  }
  if (r.valid) {
    out.textContent = 'Evaluated once more, from a fresh engine: it is valid there, so what made it invalid ' +
      'depends on the variables the controls share (a division by one of them, a full table of names).';
    return;
  }
  const shown = text.replace(/[\r\n\t]/g, ' ');
  out.textContent = `Evaluated once more, from a fresh engine:\nerror ${r.number}: ${r.message} at column ${r.column}\n` +
    `${shown}\n${' '.repeat(caretat(shown, r.column))}^`;
}

async function why() {
  const p = props && props.props.find((q) => q.name === 'StrInput');
  if (!p || p.value === null) return;
  setbusy(1);
  try {
    showwhy(p.value, await act('why', p.value));
  } finally {
    setbusy(-1);
  }
}

// The form, in the form's own pixels.
function formpoint(e) {
  const r = $('formimg').getBoundingClientRect();
  return { x: Math.floor((e.clientX - r.left) / zoom), y: Math.floor((e.clientY - r.top) / zoom) };
}

function hit(pt) {
  const ctls = st && st.form ? st.form.controls : [];
  // The newest is on top.
  for (let i = ctls.length - 1; i >= 0; --i) {
    const c = ctls[i];
    if (pt.x >= c.x && pt.x < c.x + Math.max(c.w, 1) && pt.y >= c.y && pt.y < c.y + Math.max(c.h, 1)) return c;
  }
  return null;
}

let drag = null;

function surfacedown(e) {
  if (e.button !== 0 || !st || !st.form || busy) return;
  $('surface').focus();
  if (modeof() !== 'design') return;
  const pt = formpoint(e);
  if (tool === 'calvix') {
    picktool('pointer');
    action(() => act('place', pt.x, pt.y), { select: true, done: (r) => `${r.name} placed` });
    return;
  }
  const handle = e.target.dataset && e.target.dataset.handle;
  const c = handle ? ctlnamed(selected) : hit(pt);
  if (!c) {
    select(null);
    return;
  }
  if (c.name !== selected) select(c.name);
  drag = { c, handle, from: pt, to: pt };
  e.preventDefault();
}

function dragbox(d) {
  const { c, handle, from, to } = d;
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  let { x, y, w, h } = c;
  if (!handle) return { x: x + dx, y: y + dy, w, h };
  if (handle.includes('w')) (x += dx), (w -= dx);
  if (handle.includes('e')) w += dx;
  if (handle.includes('n')) (y += dy), (h -= dy);
  if (handle.includes('s')) h += dy;
  return { x, y, w: Math.max(w, 0), h: Math.max(h, 0) };
}

function surfacemove(e) {
  if (!drag) return;
  drag.to = formpoint(e);
  const b = dragbox(drag);
  const o = $('outline');
  o.hidden = false;
  place(o, b.x, b.y, b.w, b.h);
}

function surfaceup() {
  if (!drag) return;
  const d = drag;
  drag = null;
  $('outline').hidden = true;
  if (d.to.x === d.from.x && d.to.y === d.from.y) return;
  const b = dragbox(d);
  const c = d.c;
  action(async () => {
    if (b.x !== c.x || b.y !== c.y) {
      const r = await act('move', c.name, b.x, b.y);
      if (!r.ok) return r;
    }
    return b.w !== c.w || b.h !== c.h ? act('size', c.name, b.w, b.h) : { ok: true };
  }, { reread: false });
}

function select(name) {
  selected = name;
  $('whyout').hidden = true;
  action(async () => ({ ok: true }), { quiet: true });
}

function keydown(e) {
  if (!selected || modeof() !== 'design' || busy) return;
  const c = ctlnamed(selected);
  if (!c) return;
  const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
  if (step) {
    e.preventDefault();
    action(() => act('move', c.name, c.x + step[0], c.y + step[1]), { reread: false });
  } else if (e.key === 'Delete') {
    e.preventDefault();
    action(() => act('remove', c.name), { done: () => `${c.name} removed` });
  }
}

function picktool(t) {
  tool = t;
  $('tool-pointer').classList.toggle('picked', t === 'pointer');
  $('tool-calvix').classList.toggle('picked', t === 'calvix');
  // The host shows the pressed picture while the tool is picked.
  $('toolimg').src = `/api/toolbox.png?token=${token}&pic=${t === 'calvix' ? 'down' : 'up'}`;
  $('surface').classList.toggle('placing', t === 'calvix');
}

function download(path, fallback) {
  return action(async () => {
    const r = await api(path);
    if (!r.ok) return r;
    const m = /filename="([^"]+)"/.exec(r.res.headers.get('Content-Disposition') || '');
    const a = document.createElement('a');
    a.href = URL.createObjectURL(r.blob);
    a.download = m ? m[1] : fallback;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    return { ok: true, file: a.download };
  }, { done: (r) => `${r.file} downloaded`, reread: false });
}

async function openfile(file) {
  // Busy from the first moment: reading the file takes a turn of its own.
  setbusy(1);
  try {
    const body = await file.arrayBuffer();
    await action(() => api(`/api/open?name=${encodeURIComponent(file.name)}`, {
      method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body,
    }), { done: () => `${file.name} opened` });
  } catch (e) {
    say(String(e), true);
  } finally {
    $('open').value = '';
    setbusy(-1);
  }
}

function entry(cls, text) {
  const li = document.createElement('li');
  li.className = cls;
  li.textContent = text;
  $('history').append(li);
  li.scrollIntoView({ block: 'nearest' });
  return li;
}

async function immediate(text) {
  if (!text.trim()) return;
  typed.push(text);
  recall = typed.length;
  entry('in', text);
  const r = await action(() => act('eval', text), { quiet: true, reread: false });
  if (!r) return;
  if (!r.ok) {
    entry('bad', r.error);
    return;
  }
  // The library's exact value, or the error and where its token begins.
  if (r.valid) entry('out', r.value);
  else entry('out', `error ${r.number}: ${r.message} at column ${r.column}`);
}

function immkey(e) {
  const line = $('immline');
  if (e.key === 'Enter') {
    const t = line.value;
    line.value = '';
    immediate(t);
  } else if (e.key === 'ArrowUp' && recall > 0) {
    line.value = typed[--recall];
    e.preventDefault();
  } else if (e.key === 'ArrowDown') {
    recall = Math.min(recall + 1, typed.length);
    line.value = typed[recall] || '';
    e.preventDefault();
  }
}

function start() {
  $('tool-pointer').onclick = () => picktool('pointer');
  $('tool-calvix').onclick = () => picktool(tool === 'calvix' ? 'pointer' : 'calvix');
  const surf = $('surface');
  surf.addEventListener('mousedown', surfacedown);
  window.addEventListener('mousemove', surfacemove);
  window.addEventListener('mouseup', surfaceup);
  surf.addEventListener('keydown', keydown);
  $('zoom').onchange = () => {
    zoom = Number($('zoom').value);
    showform();
  };
  $('ctlpick').onchange = () => select($('ctlpick').value || null);
  $('reread').onclick = () => action(async () => ({ ok: true }), { done: () => 'read again: the outputs evaluated StrInput again' });
  $('why').onclick = why;
  for (const b of document.querySelectorAll('#modes button')) b.onclick = () => action(() => act('mode', b.dataset.mode), { reread: false });
  $('client').onchange = () => action(() => act('client', $('client').value));
  $('new').onclick = () => action(() => act('new', 320, 240), { done: () => 'a new form' });
  $('open').onchange = () => $('open').files[0] && openfile($('open').files[0]);
  $('save').onclick = () => download('/api/save', 'form.frm');
  $('export').onclick = () => download('/api/form.png?download=1', 'form.png');
  $('immline').addEventListener('keydown', immkey);
  zoom = Number($('zoom').value);
  picktool('pointer');
  setbusy(1);
  refresh(true).catch((e) => say(String(e), true)).finally(() => setbusy(-1));
}

start();
