// SPDX-License-Identifier: MIT
// Calvix Studio: the page side. Every action goes to the host, and then the
// page asks the host how things now stand; it never works out on its own
// what the host did.
//
// Actions run one at a time, in the order the user gave them, from one
// queue: two that overlapped once waited for the same picture and one waited
// for ever. Every request has a time limit, so every queued action ends.
'use strict';

const token = document.querySelector('meta[name="calvix-token"]').content;
const $ = (id) => document.getElementById(id);

let st = null;          // the host's last answered state
let sel = [];           // the selected controls' names; the last is the one the properties show
let props = null;       // the host's last answer for its properties
let whyres = null;      // why the shown StrInput is invalid, asked after each read
let zoom = 2;
let grid = 8;
let tool = 'pointer';
let pending = 0;        // queued actions not yet ended
let chain = Promise.resolve();
let offline = null;     // why the host does not answer; null while it does
let clip = [];          // copied controls: their geometry and writable properties
const typed = [];       // the immediate pane's history
let recall = 0;
let stepno = 0;         // one undo step may take several requests

const keep = 4;         // pixels of a control that always stay on the form
const timeout = 20000;  // no request waits longer

class Offline extends Error {}

const primary = () => (sel.length ? sel[sel.length - 1] : null);

function setbusy() {
  document.body.dataset.busy = pending > 0 ? '1' : '0';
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

// Every request goes out here, by one of two transports picked once. The
// page calvix-host --serve serves goes over HTTP: the token rides in its
// header when the page was given one; a page opened through the one-time
// address has a cookie instead, which the browser sends itself. The static
// page (its calvix-module marker names the module) asks the module loaded
// into it, which holds the whole session (inpage, below).
const pagemodule = document.querySelector('meta[name="calvix-module"]')?.content || '';
const send = pagemodule ? (path, opts) => inpage(path, opts) : (path, opts) => fetch(path, opts);

async function api(path, opts = {}) {
  const headers = Object.assign(token ? { 'X-Calvix-Token': token } : {}, opts.headers || {});
  let res;
  try {
    res = await send(withview(path), Object.assign({ signal: AbortSignal.timeout(timeout) }, opts, { headers }));
  } catch (e) {
    if (e instanceof Broken) throw e;
    throw new Offline(e.name === 'TimeoutError' ? 'the Studio did not answer in time' : 'the Studio does not answer');
  }
  if (res.status === 403 && !opts.stranger) throw new Offline('token');
  const type = res.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) {
    const j = await res.json();
    if (!res.ok && j.ok === undefined) j.ok = false;
    if (j.view) view = j.view;
    // A job of several changes makes each against the version the last one left.
    if (j.version !== undefined && j.view && st && st.form && j.view.form === st.form.name) st.form.version = j.version;
    return j;
  }
  if (!res.ok) return { ok: false, error: `the server answered ${res.status}` };
  return { ok: true, blob: await res.blob(), res };
}

// The static page's transport: the request handed to the module's one
// entry in parts (method and route, each decoded parameter, the body, all
// as bytes), its answer made into a Response as the server would have sent
// it. The module makes no PNG: it gives the raw pixels, and a canvas here
// makes the picture. Its session starts with the page, as calvix-host's
// with its command line: form=FILE in the page's address opens that form
// file, fetched from beside the page, and both adds the compiled program's
// client.
class Broken extends Error {}
Broken.prototype.name = 'Broken';
let pagemod = null;

function loadmodule() {
  pagemod ||= (async () => {
    let m;
    try {
      const make = (await import(new URL(pagemodule, location.href).href)).default;
      m = await make();
    } catch (e) {
      throw new Broken(`the Studio's module did not load: ${e.message}`);
    }
    const q = new URLSearchParams(location.search);
    let name = null;
    let text = null;
    if (q.get('form')) {
      const u = new URL(q.get('form'), location.href);
      if (u.origin !== location.origin) throw new Broken('form= names a file beside the page, not elsewhere');
      const r = await fetch(u);
      if (!r.ok) throw new Broken(`cannot read ${q.get('form')}: the server answered ${r.status}`);
      name = u.pathname.slice(u.pathname.lastIndexOf('/') + 1) || 'form.frm';
      text = new Uint8Array(await r.arrayBuffer());
    }
    const ok = withbytes(m, [utf8(name || ''), text], (n, t) => m._pgstart(n, text ? t : 0, text ? text.length : 0, q.has('both') ? 1 : 0));
    if (ok !== 0) throw new Broken(`the Studio cannot start: ${answerbytes(m, new TextDecoder())}`);
    return m;
  })();
  return pagemod;
}

const utf8 = (s) => new TextEncoder().encode(s);

// Calls fn with each byte array copied into the module's memory (as a C
// string: a 0 follows), then frees them.
function withbytes(m, arrays, fn) {
  const ptrs = arrays.map((a) => {
    const b = a || new Uint8Array(0);
    const p = m._malloc(b.length + 1);
    m.HEAPU8.set(b, p);
    m.HEAPU8[p + b.length] = 0;
    return p;
  });
  try {
    return fn(...ptrs);
  } finally {
    for (const p of ptrs) m._free(p);
  }
}

// The last answer's body, copied out of the module (its memory may move).
function answerbytes(m, decoder) {
  const b = m.HEAPU8.slice(m._pgbody(), m._pgbody() + m._pglen());
  return decoder ? decoder.decode(b) : b;
}

async function inpage(path, opts) {
  const m = await loadmodule();
  const u = new URL(path, location.href);
  let route = u.pathname;
  const png = route.endsWith('.png');
  if (png) route = route.slice(0, -4) + '.ppm';
  let status, headers, name, out;
  try {
    withbytes(m, [utf8(opts.method || 'GET'), utf8(route)], (a, b) => m._pgreq(a, b));
    for (const [k, v] of u.searchParams) {
      const kb = utf8(k);
      const vb = utf8(v);
      withbytes(m, [kb, vb], (a, b) => m._pgparam(a, kb.length, b, vb.length));
    }
    const body = opts.body === undefined ? new Uint8Array(0) : typeof opts.body === 'string' ? utf8(opts.body) : new Uint8Array(opts.body);
    status = withbytes(m, [body], (p) => m._pgsend(p, body.length));
    headers = new Headers({ 'Content-Type': m.UTF8ToString(m._pgtype()) });
    name = m.UTF8ToString(m._pgname());
    out = answerbytes(m);
  } catch (e) {
    // A broken invariant stops the module for good, as it ends calvix-host.
    if (e instanceof WebAssembly.RuntimeError) throw new Broken(`the Studio stopped (${e.message}); reload the page to start again`);
    throw e;
  }
  if (png && status === 200) {
    out = await pngof(out);
    headers.set('Content-Type', 'image/png');
    if (name) name = name.replace(/\.ppm$/, '.png');
  }
  if (name) headers.set('Content-Disposition', `attachment; filename="${name}"`);
  return new Response(out, { status, headers });
}

// A portable pixmap ("P6", width, height, 255, then RGB) drawn on a
// canvas, and the canvas's PNG.
async function pngof(ppm) {
  const head = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(new TextDecoder('latin1').decode(ppm.subarray(0, 32)));
  if (!head) throw new Broken('the module answered pixels that are no pixmap');
  const w = Number(head[1]);
  const h = Number(head[2]);
  const rgb = ppm.subarray(head[0].length);
  const img = new ImageData(w, h);
  for (let i = 0, o = 0; i < w * h * 3; i += 3, o += 4) {
    img.data[o] = rgb[i];
    img.data[o + 1] = rgb[i + 1];
    img.data[o + 2] = rgb[i + 2];
    img.data[o + 3] = 255;
  }
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  c.getContext('2d').putImageData(img, 0, 0);
  return new Promise((ok, fail) => c.toBlob((b) => (b ? ok(b) : fail(new Broken('the canvas made no picture'))), 'image/png'));
}

// A change to the form says which version of it it was made against, so a
// page that did not see another's change cannot undo it unseen.
function act(cmd, ...args) {
  const body = { cmd, args: args.map(String), client: view.client, form: view.client ? view.form || null : undefined };
  if (st && st.form && st.form.version !== undefined) body.version = st.form.version;
  if (act.step) body.step = act.step;
  return api('/api/do', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

function say(text, bad) {
  $('msg').textContent = text || '';
  $('status').className = bad ? 'bad' : '';
}

// One user action: queued behind the others; a refusal is reported, then
// the host is shown as it is. Several queued actions share one repaint.
let wantreread = false;
function action(fn, opts = {}) {
  if (!opts.keepmsg) say('');
  pending += 1;
  setbusy();
  const job = chain.then(async () => {
    if (offline && !opts.probe) return null;
    let r = null;
    try {
      act.step = opts.step || null;
      r = await fn();
      act.step = null;
      if (r && r.stale) say('The form was changed in another page; this is how it stands now. Do it again if you still want to.', true);
      else if (r && r.ok === false) say(r.error, true);
      else if (!opts.quiet) say(opts.done ? opts.done(r) : '');
      if (r && r.name && opts.select) sel = [r.name];
      wantreread ||= opts.reread !== false || !!(r && r.stale);
      // The state is cheap and the next queued action needs it; the pictures
      // and the properties wait for the last one.
      st = await api('/api/state');
      dropgone();
      if (pending === 1) {
        const again = wantreread;
        wantreread = false;
        await show(again);
      }
      return r;
    } catch (e) {
      act.step = null;
      if (e instanceof Offline) lost(e.message);
      else say(e instanceof Broken ? e.message : String(e), true);
      return null;
    }
  });
  chain = job.finally(() => {
    pending -= 1;
    setbusy();
  });
  return job;
}

function modeof() {
  if (!st || !st.clients) return 'design';
  const c = st.clients.find((c) => c.name === st.client);
  return c ? c.mode : 'design';
}
const designing = () => modeof() === 'design' && !offline;

function dropgone() {
  const form = st && st.form;
  sel = form ? sel.filter((n) => form.controls.some((c) => c.name === n)) : [];
}

async function show(reread) {
  showbar();
  showtabs();
  await showform();
  if (reread || !props || !primary() || props.name !== primary()) await readprops();
  else showgeometry();
  showprops();
  await showvars();
}

async function refresh(reread) {
  st = await api('/api/state');
  dropgone();
  await show(reread);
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
  $('tool-pointer').disabled = !design;
  if (!design) picktool('pointer');
  const h = st.history || { undo: 0, redo: 0 };
  $('undo').disabled = !design || !h.undo;
  $('redo').disabled = !design || !h.redo;
  $('undo').title = h.undo ? `Undo ${h.undolabel} (Ctrl+Z)` : 'Nothing to undo';
  $('redo').title = h.redo ? `Redo ${h.redolabel} (Ctrl+Y)` : 'Nothing to redo';
  const many = design && sel.length > 1;
  for (const id of ['alignleft', 'aligntop', 'samesize']) $(id).disabled = !many;
}

function dirty(name) {
  return !!(st && st.dirty && st.dirty.includes(name));
}

function showtabs() {
  const tabs = $('tabs');
  tabs.replaceChildren();
  for (const name of st.forms || []) {
    const b = document.createElement('button');
    b.textContent = dirty(name) ? `${name} *` : name;
    b.dataset.form = name;
    b.className = st.form && st.form.name === name ? 'tab on' : 'tab';
    b.onclick = () => action(() => act('form', name), { reread: true });
    tabs.append(b);
  }
  if (st.form) {
    const x = document.createElement('button');
    x.textContent = 'Close form';
    x.className = 'tab close';
    x.onclick = closeform;
    tabs.append(x);
  }
}

function closeform() {
  const name = st && st.form && st.form.name;
  if (!name) return;
  if (dirty(name) && !window.confirm(`${name} has changes that are not saved. Close it and lose them?`)) return;
  action(() => act('close'), { done: () => `${name} closed` });
}

let shownurl = null;

// The form's pixels are the host's: its own PNG, shown at a whole zoom.
async function showform() {
  const form = st.form;
  $('frame').hidden = !form;
  $('noform').hidden = !!form;
  $('frame').classList.toggle('offline', !!offline);
  if (!form) return;
  const mode = modeof();
  $('formname').textContent = form.name;
  $('runflag').textContent = mode === 'run' ? '[run]' : mode === 'break' ? '[break]' : '';
  document.title = mode === 'design' ? `${form.name} - Calvix Studio [design]` : `${form.name} - Calvix Studio [${mode}]`;
  layout();
  const r = await api(`/api/form.png?stamp=${st.stamp}`);
  if (!r.ok) return say(r.error, true);
  // The new picture is decoded first: an image already decoded is shown at
  // once when the form's picture takes its address, so the form is never
  // blank between two pictures.
  const url = URL.createObjectURL(r.blob);
  const next = new Image();
  next.src = url;
  await next.decode().catch(() => {});
  $('formimg').src = url;
  if (shownurl) URL.revokeObjectURL(shownurl);
  shownurl = url;
}

// Everything drawn over the picture, from the state alone.
function layout() {
  const form = st && st.form;
  if (!form) return;
  const img = $('formimg');
  img.style.width = `${form.width * zoom}px`;
  img.style.height = `${form.height * zoom}px`;
  $('frame').style.width = `${form.width * zoom + 8}px`;
  const dots = $('griddots');
  dots.style.width = `${form.width * zoom}px`;
  dots.style.height = `${form.height * zoom}px`;
  const g = grid * zoom;
  dots.style.backgroundImage = grid && modeof() === 'design' ? 'radial-gradient(circle at 0.5px 0.5px, #000 0.6px, transparent 0.8px)' : 'none';
  dots.style.backgroundSize = `${g}px ${g}px`;
  showlabels();
  showselection();
  showpos();
}

function ctlnamed(name) {
  return st && st.form && name ? st.form.controls.find((c) => c.name === name) : null;
}

function place(el, x, y, w, h) {
  el.style.left = `${x * zoom}px`;
  el.style.top = `${y * zoom}px`;
  el.style.width = `${w * zoom}px`;
  el.style.height = `${h * zoom}px`;
}

// Each control's name on the form, so controls can be told apart, and its
// name as a tooltip where the pointer is.
function showlabels() {
  const box = $('labels');
  box.replaceChildren();
  if (!st.form || modeof() !== 'design') return;
  for (const c of st.form.controls) {
    const tip = document.createElement('div');
    tip.className = 'tip';
    tip.title = c.name;
    place(tip, c.x, c.y, Math.max(c.w, 1), Math.max(c.h, 1));
    const l = document.createElement('div');
    l.className = 'label';
    l.textContent = c.name;
    l.style.left = `${c.x * zoom}px`;
    l.style.top = `${c.y * zoom}px`;
    box.append(tip, l);
  }
}

const handles = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

function showselection() {
  const box = $('selection');
  const members = $('members');
  members.replaceChildren();
  const c = ctlnamed(primary());
  if (!c || !designing()) {
    box.hidden = true;
    return;
  }
  for (const n of sel.slice(0, -1)) {
    const m = ctlnamed(n);
    if (!m) continue;
    const d = document.createElement('div');
    d.className = 'member';
    place(d, m.x, m.y, m.w, m.h);
    members.append(d);
  }
  box.hidden = false;
  place(box, c.x, c.y, c.w, c.h);
  if (!box.childElementCount)
    for (const h of handles) {
      const d = document.createElement('div');
      d.className = `handle ${h}`;
      d.dataset.handle = h;
      box.append(d);
    }
  // Handles size one control; a group moves.
  for (const d of box.children) d.hidden = sel.length > 1;
}

// The status bar's right side: where the selection is and how big.
function showpos(box) {
  const el = $('pos');
  if (box) return (el.textContent = `${box.x}, ${box.y}   ${box.w} × ${box.h}`);
  const c = ctlnamed(primary());
  if (c) el.textContent = `${sel.length > 1 ? `${sel.length} selected   ` : ''}${c.name}   ${c.x}, ${c.y}   ${c.w} × ${c.h}`;
  else if (st && st.form) el.textContent = `${st.form.name}   ${st.form.width} × ${st.form.height}`;
  else el.textContent = '';
}

async function readprops() {
  whyres = null;
  props = primary() ? await api(`/api/props?ctl=${encodeURIComponent(primary())}`) : null;
  if (props && !props.ok) {
    say(props.error, true);
    props = null;
  }
  // An invalid text says why at once, from a fresh engine: nothing shared changes.
  const text = propof('StrInput');
  if (props && propof('IsNumExpr') === 'False' && text !== null && text !== '') {
    const r = await act('why', text);
    if (r.ok) whyres = { text, r };
  }
}

function propof(name) {
  const p = props && props.props.find((q) => q.name === name);
  return p ? p.value : null;
}

// After a move the geometry comes from the host's state; nothing else of
// the properties is read again, so nothing is evaluated.
function showgeometry() {
  const c = ctlnamed(primary());
  if (!c || !props) return;
  const geo = { Left: c.x, Top: c.y, Width: c.w, Height: c.h };
  for (const p of props.props) if (p.name in geo) p.value = String(geo[p.name]);
}

// With no control selected the properties are the form's own.
function formprops() {
  const f = st.form;
  if (!f) return null;
  return {
    form: true,
    name: f.name,
    props: [
      { name: 'Name', type: 'Text', writable: true, value: f.name },
      { name: 'Width', type: 'Integer', writable: true, value: String(f.width) },
      { name: 'Height', type: 'Integer', writable: true, value: String(f.height) },
    ],
  };
}

function showprops() {
  const pick = $('ctlpick');
  const names = st.form ? st.form.controls.map((c) => c.name) : [];
  pick.replaceChildren(new Option(st.form ? `(the form ${st.form.name})` : '(no form)', ''),
    ...names.map((n) => new Option(n, n, false, n === primary())));
  $('selnote').hidden = sel.length < 2;
  $('selnote').textContent = `${sel.length} controls selected; the properties are ${primary()}'s.`;
  // Whatever the user is typing in survives the table being built again.
  const act0 = document.activeElement;
  const focus = act0 && act0.closest && act0.closest('#proptable tr') ? act0.closest('tr').dataset.prop : null;
  const typing = focus ? { value: act0.value, start: act0.selectionStart, end: act0.selectionEnd } : null;
  const body = $('proptable').tBodies[0];
  body.replaceChildren();
  const list = props || (primary() ? null : formprops());
  // Another control's list starts at its top.
  if ((list && list.name) !== showprops.last) $('properties').scrollTop = 0;
  showprops.last = list && list.name;
  $('reread').disabled = !props;
  $('why').hidden = true;
  $('whyout').hidden = true;
  if (!list) return;
  const design = designing();
  for (const p of list.props) {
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
    const shownvalue = p.value === null ? '' : p.value;
    ed.value = shownvalue;
    if (p.value === null) ed.placeholder = p.error || 'cannot be read';
    if (!p.writable) {
      tr.className = 'readonly';
      ed.readOnly = true;
      ed.title = p.readonly;
    } else if (!design) {
      ed.readOnly = true;
      ed.title = 'Properties are edited in design mode';
    }
    ed.onkeydown = (e) => {
      if (e.key === 'Enter' && !e.shiftKey) {
        e.preventDefault();
        commit(list, p.name, ed);
      } else if (e.key === 'Escape') {
        ed.value = shownvalue;
      }
    };
    ed.onchange = () => commit(list, p.name, ed);
    cell.append(ed);
    tr.append(name, type, cell);
    body.append(tr);
    if (p.name === focus) {
      if (typing.value !== shownvalue && !ed.readOnly && !committed.has(p.name)) ed.value = typing.value;
      ed.focus({ preventScroll: true });
      try {
        ed.setSelectionRange(typing.start, typing.end);
      } catch { /* a number field has no selection */ }
    }
    if (p.name === 'IsNumExpr' && p.value === 'False' && propof('StrInput')) $('why').hidden = false;
    if (p.name === 'StrInput' && whyres && whyres.text === p.value) {
      tr.classList.add('invalid');
      const w = document.createElement('tr');
      w.className = 'inlinewhy';
      const td = document.createElement('td');
      td.colSpan = 3;
      td.textContent = whytext(whyres.text, whyres.r, true);
      w.append(td);
      body.append(w);
    }
  }
  committed.clear();
}
const committed = new Set();

// Enter commits, and so does leaving the field: one edit is sent once.
const inflight = new Set();
function commit(list, prop, ed) {
  const value = ed.value;
  const p = list.props.find((q) => q.name === prop);
  const key = JSON.stringify([list.name, prop, value]);
  if (!p || !p.writable || !designing() || value === (p.value === null ? '' : p.value) || inflight.has(key)) return;
  if (list !== props && list.name !== (props || formprops() || {}).name) return;
  committed.add(prop);
  inflight.add(key);
  const job = list.form ? commitform(prop, value) : setprop(list.name, prop, value);
  return job.finally(() => inflight.delete(key));
}

function setprop(name, prop, value) {
  return action(async () => {
    const r = await act('set', name, prop, value);
    if (r.ok && prop === 'Name') sel = sel.map((n) => (n === name ? value : n));
    return r;
  }, {
    reread: true,
    done: () => {
      if (prop !== 'Width' && prop !== 'Height') return `${name}.${prop} set`;
      const c = ctlnamed(sel.includes(name) ? name : primary());
      const now = c ? String(prop === 'Width' ? c.w : c.h) : value;
      return now === value ? `${name}.${prop} set` : `${name}.${prop} stays ${now}: the design environment keeps the control's size`;
    },
  });
}

function commitform(prop, value) {
  const name = st.form.name;
  return action(() => act('formset', prop, value), { reread: true, done: () => `${name}.${prop} set` });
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

function whytext(text, r, brief) {
  if (!r.ok) return r.error;
  if (r.valid)
    return 'Evaluated once more, from a fresh engine: it is valid there, so what made it invalid ' +
      'depends on the variables the controls share (a division by one of them, a full table of names: see Variables).';
  const shown = text.replace(/[\r\n\t]/g, ' ');
  const head = brief ? '' : 'Evaluated once more, from a fresh engine:\n';
  return `${head}error ${r.number}: ${r.message} at column ${r.column}\n${shown}\n${' '.repeat(caretat(shown, r.column))}^`;
}

function why() {
  const text = propof('StrInput');
  if (text === null) return;
  action(async () => {
    const r = await act('why', text);
    $('whyout').hidden = false;
    $('whyout').textContent = whytext(text, r);
    return { ok: true };
  }, { quiet: true, reread: false }).then(() => {
    $('whyout').hidden = false;
  });
}

// The variables of the engine the controls and the Immediate pane share.
async function showvars() {
  const r = await api('/api/do', {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd: 'vars', args: [], client: view.client, form: view.client ? view.form || null : undefined }),
  });
  const body = $('vartable').tBodies[0];
  body.replaceChildren();
  if (!r.ok) {
    $('varcount').textContent = r.error;
    return;
  }
  for (const v of r.vars) {
    const tr = document.createElement('tr');
    tr.dataset.var = v.name;
    if (v.constant) tr.className = 'const';
    for (const t of [v.name, v.type, v.value]) {
      const td = document.createElement('td');
      td.textContent = t;
      tr.append(td);
    }
    body.append(tr);
  }
  const full = r.vars.length >= r.max;
  $('variables').classList.toggle('full', full);
  $('varcount').textContent = full ? `${r.vars.length} of ${r.max} names: the table is full (error 13); Reset empties it` : `${r.vars.length} of ${r.max} names`;
}

// Reading the properties again would evaluate the selected control's text
// at once and make its names again: Reset shows the emptied table.
function resetvars() {
  action(() => act('reset'), { reread: false, done: () => 'the variables are back as at load: the constants only' });
}

// The form, in the form's own pixels. The point is taken before anything
// (focus, above all) may scroll the form.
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

const snap = (v, free) => (grid && !free ? Math.round(v / grid) * grid : v);

// A control is never left where it cannot be grabbed again.
function clamp(b) {
  const f = st.form;
  const w = Math.max(b.w, 1);
  const h = Math.max(b.h, 1);
  return {
    ...b,
    x: Math.min(Math.max(b.x, Math.min(0, keep - w)), f.width - Math.min(keep, w)),
    y: Math.min(Math.max(b.y, Math.min(0, keep - h)), f.height - Math.min(keep, h)),
  };
}

let drag = null;

function surfacedown(e) {
  if (e.button !== 0 || !st || !st.form || offline) return;
  const pt = formpoint(e);
  $('surface').focus({ preventScroll: true });
  if (modeof() !== 'design') return;
  e.preventDefault();
  if (tool === 'calvix') {
    drag = { draw: true, from: pt, to: pt };
    return;
  }
  const handle = e.target.dataset && e.target.dataset.handle;
  const c = handle ? ctlnamed(primary()) : hit(pt);
  const add = e.shiftKey || e.ctrlKey || e.metaKey;
  if (!c) {
    drag = { band: true, add, from: pt, to: pt, before: add ? sel.slice() : [] };
    return;
  }
  if (add && !handle) {
    select(sel.includes(c.name) ? sel.filter((n) => n !== c.name) : [...sel.filter((n) => n !== c.name), c.name]);
    return;
  }
  if (!sel.includes(c.name)) select([c.name]);
  const group = handle ? [c] : sel.map(ctlnamed).filter(Boolean);
  drag = { c, handle, group, from: pt, to: pt };
}

function norm(a, b) {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

function dragbox(d, free) {
  const { c, handle, from, to } = d;
  let dx = to.x - from.x;
  let dy = to.y - from.y;
  let { x, y, w, h } = c;
  if (!handle) {
    const b = clamp({ x: snap(x + dx, free), y: snap(y + dy, free), w, h });
    return b;
  }
  if (handle.includes('w')) (x += dx), (w -= dx);
  if (handle.includes('e')) w += dx;
  if (handle.includes('n')) (y += dy), (h -= dy);
  if (handle.includes('s')) h += dy;
  return { x, y, w: Math.max(w, 0), h: Math.max(h, 0) };
}

function surfacemove(e) {
  if (!drag) return;
  drag.to = formpoint(e);
  const o = drag.band ? $('band') : $('outline');
  const b = drag.band || drag.draw ? norm(drag.from, drag.to) : dragbox(drag, e.altKey);
  o.hidden = false;
  place(o, b.x, b.y, b.w, b.h);
  showpos(b);
  if (drag.band) {
    const inside = st.form.controls.filter((c) => c.x < b.x + b.w && c.x + Math.max(c.w, 1) > b.x && c.y < b.y + b.h && c.y + Math.max(c.h, 1) > b.y);
    sel = [...drag.before.filter((n) => !inside.some((c) => c.name === n)), ...inside.map((c) => c.name)];
    showselection();
  }
}

function surfaceup(e) {
  if (!drag) return;
  const d = drag;
  drag = null;
  $('outline').hidden = true;
  $('band').hidden = true;
  const moved = d.to.x !== d.from.x || d.to.y !== d.from.y;
  if (d.draw) return draw(d, e.altKey);
  if (d.band) {
    if (!moved && !d.add) return select([]);
    return select(sel);
  }
  if (!moved) return showpos();
  const b = dragbox(d, e.altKey);
  const c = d.c;
  if (d.handle) return resize(c, d.handle, b);
  const dx = b.x - c.x;
  const dy = b.y - c.y;
  if (!dx && !dy) return showpos();
  movegroup(d.group.map((m) => m.name), dx, dy);
}

// Sizing from a handle keeps the opposite edges where they are, with the
// size the host answered: a control that keeps its size stays put.
function resize(c, handle, b) {
  action(async () => {
    if (b.w !== c.w || b.h !== c.h) {
      const r = await act('size', c.name, b.w, b.h);
      if (!r.ok) return r;
    }
    const now = await api('/api/state');
    const k = now.form && now.form.controls.find((q) => q.name === c.name);
    if (!k) return { ok: true };
    const x = handle.includes('w') ? c.x + c.w - k.w : c.x;
    const y = handle.includes('n') ? c.y + c.h - k.h : c.y;
    if (x === k.x && y === k.y) return { ok: true, kept: k.w !== b.w || k.h !== b.h, k };
    st = now;
    const r = await act('move', c.name, x, y);
    return r.ok ? { ok: true, kept: k.w !== b.w || k.h !== b.h, k } : r;
  }, { step: ++stepno, reread: false, done: (r) => (r.kept ? `${c.name} keeps ${r.k.w} × ${r.k.h}: the design environment keeps the control's size` : '') });
}

function movegroup(names, dx, dy) {
  action(async () => {
    for (const n of names) {
      const c = ctlnamed(n);
      if (!c) continue;
      const b = clamp({ ...c, x: c.x + dx, y: c.y + dy });
      if (b.x === c.x && b.y === c.y) continue;
      const r = await act('move', n, b.x, b.y);
      if (!r.ok) return r;
    }
    return { ok: true };
  }, { step: ++stepno, reread: false });
}

// The classic gesture: drag a rectangle with the tool; a click places the
// control's own size there.
function draw(d, free) {
  picktool('pointer');
  const b = norm(d.from, d.to);
  const x = snap(b.x, free);
  const y = snap(b.y, free);
  const w = snap(b.x + b.w, free) - x;
  const h = snap(b.y + b.h, free) - y;
  const sized = b.w >= 2 || b.h >= 2;
  placeat(x, y, sized ? Math.max(w, 1) : 0, sized ? Math.max(h, 1) : 0);
}

function placeat(x, y, w, h) {
  action(async () => {
    const r = await act('place', x, y);
    if (!r.ok || !w) return r;
    const s = await act('size', r.name, w, h);
    if (!s.ok) return s;
    const now = await api('/api/state');
    const k = now.form.controls.find((q) => q.name === r.name);
    return { ...r, kept: k && (k.w !== w || k.h !== h), k };
  }, {
    select: true, step: ++stepno, reread: true,
    done: (r) => (r.kept ? `${r.name} placed; it keeps ${r.k.w} × ${r.k.h} in the design environment` : `${r.name} placed`),
  });
}

function dropmiddle() {
  if (!st || !st.form || !designing()) return;
  picktool('pointer');
  placeat(Math.floor((st.form.width - 28) / 2), Math.floor((st.form.height - 28) / 2), 0, 0);
}

function select(names) {
  sel = names.slice();
  $('whyout').hidden = true;
  action(async () => ({ ok: true }), { quiet: true, reread: true });
}

// Arrow keys that arrive while a move is on its way join it: ten presses
// move ten pixels, in as few requests as the host's pace allows.
let nudge = null;
function nudgeby(dx, dy, dw, dh) {
  if (nudge) {
    nudge.dx += dx, nudge.dy += dy, nudge.dw += dw, nudge.dh += dh;
    return;
  }
  const n = (nudge = { dx, dy, dw, dh });
  say('');
  action(async () => {
    nudge = null;
    if (n.dw || n.dh) {
      const c = ctlnamed(primary());
      if (!c) return { ok: true };
      const w = Math.max(c.w + n.dw, 0);
      const h = Math.max(c.h + n.dh, 0);
      const r = await act('size', c.name, w, h);
      if (!r.ok) return r;
      const now = await api('/api/state');
      const k = now.form.controls.find((q) => q.name === c.name);
      return { ok: true, kept: k && (k.w !== w || k.h !== h), k };
    }
    for (const name of sel) {
      const c = ctlnamed(name);
      if (!c) continue;
      const b = clamp({ ...c, x: c.x + n.dx, y: c.y + n.dy });
      if (b.x === c.x && b.y === c.y) continue;
      const r = await act('move', name, b.x, b.y);
      if (!r.ok) return r;
    }
    return { ok: true };
  }, {
    keepmsg: true, step: ++stepno, reread: false,
    done: (r) => (r.kept ? `${primary()} keeps ${r.k.w} × ${r.k.h}: the design environment keeps the control's size` : ''),
  });
}

// Ctrl+arrow goes to the next grid line in that direction.
function gridstep(v, dir) {
  const g = grid || 8;
  return dir > 0 ? (Math.floor(v / g) + 1) * g - v : (Math.ceil(v / g) - 1) * g - v;
}

function keydown(e) {
  if (!designing()) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const dirs = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const step = dirs[e.key];
  if (ctrl && e.key.toLowerCase() === 'a') {
    e.preventDefault();
    return select(st.form ? st.form.controls.map((c) => c.name) : []);
  }
  if (ctrl && e.key.toLowerCase() === 'c') return copy(e);
  if (ctrl && e.key.toLowerCase() === 'v') return paste(e);
  if (e.key === 'Escape') {
    picktool('pointer');
    return select([]);
  }
  const c = ctlnamed(primary());
  if (!c) return;
  if (step) {
    e.preventDefault();
    if (e.shiftKey) return nudgeby(0, 0, step[0], step[1]);
    if (ctrl) {
      const base = nudge ? { x: c.x + nudge.dx, y: c.y + nudge.dy } : c;
      return nudgeby(step[0] ? gridstep(base.x, step[0]) : 0, step[1] ? gridstep(base.y, step[1]) : 0, 0, 0);
    }
    return nudgeby(step[0], step[1], 0, 0);
  }
  if (e.key === 'Delete') {
    e.preventDefault();
    const names = sel.slice();
    action(async () => {
      for (const n of names) {
        const r = await act('remove', n);
        if (!r.ok) return r;
      }
      return { ok: true };
    }, { step: ++stepno, done: () => `${names.join(', ')} removed` });
  }
}

// Undo and redo reach every form, so they answer anywhere but in a text.
function globalkey(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  if (!ctrl || e.altKey) return;
  const t = e.target;
  if (t && (t.tagName === 'TEXTAREA' || (t.tagName === 'INPUT' && t.type === 'text') || (t.tagName === 'INPUT' && !t.type))) return;
  const k = e.key.toLowerCase();
  if (k === 'z' && !e.shiftKey) {
    e.preventDefault();
    history('undo');
  } else if (k === 'y' || (k === 'z' && e.shiftKey)) {
    e.preventDefault();
    history('redo');
  }
}

function history(which) {
  if (!designing()) return;
  action(async () => {
    const r = await act(which);
    if (r.ok && r.select) sel = r.select;
    return r;
  }, { reread: true, done: (r) => `${which === 'undo' ? 'undone' : 'redone'}: ${r.label}` });
}

async function copy(e) {
  e.preventDefault();
  const names = sel.slice();
  if (!names.length) return;
  action(async () => {
    const out = [];
    for (const n of names) {
      const c = ctlnamed(n);
      const p = await api(`/api/props?ctl=${encodeURIComponent(n)}`);
      if (!c || !p.ok) return p;
      const values = p.props.filter((q) => q.writable && !['Name', 'Left', 'Top', 'Width', 'Height'].includes(q.name) && q.value !== null);
      out.push({ name: c.name, x: c.x, y: c.y, w: c.w, h: c.h, values: values.map((q) => [q.name, q.value]) });
    }
    clip = out;
    return { ok: true };
  }, { reread: false, done: () => `${names.length} control${names.length > 1 ? 's' : ''} copied` });
}

// A copy takes its original's name with the first number free on the
// form: Calvix3 pastes as the first free CalvixN, Rate as Rate1.
function freename(name, taken) {
  const base = name.replace(/\d+$/, '');
  for (let n = 1; ; ++n) {
    const t = `${base}${n}`;
    if (!taken.has(t.toLowerCase())) return t;
  }
}

function paste(e) {
  e.preventDefault();
  if (!clip.length || !st.form) return;
  const items = clip.slice();
  const made = [];
  action(async () => {
    const taken = new Set(st.form.controls.map((c) => c.name.toLowerCase()));
    const off = grid || 8;
    for (const it of items) {
      const r = await act('place', it.x + off, it.y + off);
      if (!r.ok) return r;
      taken.add(r.name.toLowerCase());
      let name = r.name;
      const want = freename(it.name, taken);
      if (want.toLowerCase() !== name.toLowerCase() && !/^calvix\d+$/i.test(it.name)) {
        const s = await act('set', name, 'Name', want);
        if (!s.ok) return s;
        taken.delete(name.toLowerCase());
        taken.add(want.toLowerCase());
        name = want;
      }
      if (it.w !== 28 || it.h !== 28) await act('size', name, it.w, it.h);
      for (const [p, v] of it.values) {
        const s = await act('set', name, p, v);
        if (!s.ok) return s;
      }
      made.push(name);
    }
    sel = made.slice();
    return { ok: true };
  }, { step: ++stepno, reread: true, done: () => `pasted ${made.join(', ')}` });
}

function align(how) {
  const names = sel.slice();
  const first = ctlnamed(names[0]);
  if (!first || names.length < 2) return;
  action(async () => {
    for (const n of names.slice(1)) {
      const c = ctlnamed(n);
      if (!c) continue;
      let r = { ok: true };
      if (how === 'left' && c.x !== first.x) r = await act('move', n, first.x, c.y);
      if (how === 'top' && c.y !== first.y) r = await act('move', n, c.x, first.y);
      if (how === 'size' && (c.w !== first.w || c.h !== first.h)) r = await act('size', n, first.w, first.h);
      if (!r.ok) return r;
    }
    return { ok: true };
  }, { step: ++stepno, reread: false, done: () => `aligned to ${first.name}` });
}

function picktool(t) {
  tool = t;
  $('tool-pointer').classList.toggle('picked', t === 'pointer');
  $('tool-calvix').classList.toggle('picked', t === 'calvix');
  // The host shows the pressed picture while the tool is picked.
  const pic = t === 'calvix' ? 'down' : 'up';
  if (!pagemodule) $('toolimg').src = `/api/toolbox.png?token=${token}&pic=${pic}`;
  else if (toolpics[pic]) $('toolimg').src = toolpics[pic];
  $('surface').classList.toggle('placing', t === 'calvix');
}

// The static page has no address for the toolbox pictures: they are asked
// once, as every other answer, and kept.
const toolpics = {};
async function loadtoolpics() {
  for (const pic of ['up', 'down']) {
    const r = await api(`/api/toolbox.png?pic=${pic}`);
    // The picture's name stays in its address, as in the server's.
    if (r.ok) toolpics[pic] = `${URL.createObjectURL(r.blob)}#pic=${pic}`;
  }
  picktool(tool);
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
  }, { done: (r) => `${r.file} downloaded` });
}

function openfile(file) {
  action(async () => {
    const body = await file.arrayBuffer();
    return api(`/api/open?name=${encodeURIComponent(file.name)}`, {
      method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body,
    });
  }, { reread: true, done: () => `${file.name} opened` }).finally(() => ($('open').value = ''));
}

function entry(cls, text) {
  const li = document.createElement('li');
  li.className = cls;
  li.textContent = text;
  $('history').append(li);
  li.scrollIntoView({ block: 'nearest' });
  return li;
}

const errfull = 13;

function immediate(text) {
  if (!text.trim()) return;
  typed.push(text);
  recall = typed.length;
  entry('in', text);
  action(() => act('eval', text), { quiet: true, reread: false }).then((r) => {
    if (!r) return entry('bad', offline ? 'no answer: the Studio is not running' : 'no answer');
    if (!r.ok) return entry('bad', r.error);
    // The library's exact value, or the error and where its token begins.
    if (r.valid) return entry('out', r.value);
    const shown = text.replace(/[\r\n\t]/g, ' ');
    const li = entry('bad', `error ${r.number}: ${r.message} at column ${r.column}\n${shown}\n${' '.repeat(caretat(shown, r.column))}^`);
    if (r.number === errfull) {
      li.append('\nthe variable table is full: every name the controls and this pane made is in it.');
      const b = document.createElement('button');
      b.textContent = 'Reset the variables';
      b.onclick = resetvars;
      li.append(b);
    }
  });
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

// The host stopped, or another one answers now: say so and what to do, and
// keep asking, so a Studio started again with the same token takes the page back.
function lost(why) {
  const first = !offline;
  picktool('pointer');
  drag = null;
  offline = why;
  const b = $('banner');
  b.hidden = false;
  b.textContent = why === 'token'
    ? 'This Studio was started again with another token, so this page can no longer reach it. Open the address ' +
      'calvix-host printed when it started (give --serve a --token-file to keep one page across restarts).'
    : `The Studio stopped: ${why}. Nothing shown here is live. Start calvix-host --serve again (on the same port, ` +
      'with the same --token-file, to have this page back); the page reconnects by itself.';
  $('frame').classList.add('offline');
  say('');
  if (first) setTimeout(probe, 1000);
}

async function probe() {
  let now;
  try {
    now = await api('/api/state');
  } catch (e) {
    if (e instanceof Offline && e.message === 'token') offline = 'token', lost('token');
    return setTimeout(probe, 1000);
  }
  const restarted = st && now.boot !== st.boot;
  offline = null;
  picktool('pointer');
  $('banner').hidden = true;
  $('frame').classList.remove('offline');
  action(async () => ({ ok: true }), {
    reread: true, probe: true,
    done: () => (restarted ? 'The Studio was started again: this is the form it has now; changes not saved before it stopped are gone.' : 'The Studio answers again.'),
  });
}

// Other pages change the form too: a look every second keeps this one true.
async function poll() {
  if (!offline && pending === 0 && !drag && st && document.visibilityState === 'visible') {
    try {
      const now = await api('/api/state');
      if (pending === 0 && !offline && now.stamp !== st.stamp) {
        const sameform = now.form && st.form && now.form.name === st.form.name;
        const again = !sameform || now.form.version !== st.form.version;
        action(async () => ({ ok: true }), { quiet: true, keepmsg: true, reread: again });
      }
    } catch (e) {
      if (e instanceof Offline) lost(e.message);
    }
  }
  setTimeout(poll, 1000);
}

function start() {
  $('tool-pointer').onclick = () => picktool('pointer');
  $('tool-calvix').onclick = () => picktool(tool === 'calvix' ? 'pointer' : 'calvix');
  $('tool-calvix').ondblclick = dropmiddle;
  const surf = $('surface');
  surf.addEventListener('mousedown', surfacedown);
  window.addEventListener('mousemove', surfacemove);
  window.addEventListener('mouseup', surfaceup);
  surf.addEventListener('keydown', keydown);
  document.addEventListener('keydown', globalkey);
  $('zoom').onchange = () => {
    zoom = Number($('zoom').value);
    layout();
  };
  $('grid').onchange = () => {
    grid = Number($('grid').value);
    layout();
  };
  $('ctlpick').onchange = () => select($('ctlpick').value ? [$('ctlpick').value] : []);
  $('reread').onclick = () => action(async () => ({ ok: true }), { reread: true, done: () => 'read again: the outputs evaluated StrInput again' });
  $('why').onclick = why;
  for (const b of document.querySelectorAll('#modes button')) b.onclick = () => action(() => act('mode', b.dataset.mode), { reread: false });
  $('client').onchange = () => action(() => act('client', $('client').value), { reread: true });
  $('new').onclick = () => action(() => act('new', 320, 240), { reread: true, done: () => 'a new form' });
  $('openbtn').onclick = () => $('open').click();
  $('open').onchange = () => $('open').files[0] && openfile($('open').files[0]);
  $('save').onclick = () => download('/api/save', 'form.frm');
  $('export').onclick = () => download('/api/form.png?download=1', 'form.png');
  $('undo').onclick = () => history('undo');
  $('redo').onclick = () => history('redo');
  $('alignleft').onclick = () => align('left');
  $('aligntop').onclick = () => align('top');
  $('samesize').onclick = () => align('size');
  $('varreset').onclick = resetvars;
  $('immclear').onclick = () => $('history').replaceChildren();
  $('immline').addEventListener('keydown', immkey);
  window.addEventListener('beforeunload', (e) => {
    if (st && st.dirty && st.dirty.length && !offline) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  zoom = Number($('zoom').value);
  grid = Number($('grid').value);
  picktool('pointer');
  action(async () => {
    if (pagemodule) await loadtoolpics();
    return { ok: true };
  }, { quiet: true, reread: true }).then(() => setTimeout(poll, 1000));
}

start();
