// SPDX-License-Identifier: MIT
// What the Studio's browser tests share: a calvix-host --serve of their own,
// asked directly, and Debian's chromium. A host still running when the run
// is interrupted is killed, so none outlives the suite.
//
// With CALVIX_STUDIO_STATIC=DIR (build-wasm/studio) the same tests run on
// the static page instead: serve() starts a plain static file server on
// 127.0.0.1 for DIR, the page holds the session itself, and what a test
// asks "the host" it asks that page (ask, below). Cases that only a server
// has (its token, its Host checks, stopping it, one session shared by
// several pages) are skipped there (serveronly).
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync, readdirSync, existsSync, symlinkSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter, basename, resolve } from 'node:path';

const hostbin = process.env.CALVIX_HOST;
export const staticdir = process.env.CALVIX_STUDIO_STATIC ? resolve(process.env.CALVIX_STUDIO_STATIC) : '';
// For node:test's skip: why a case does not run on the static page.
export const serveronly = staticdir ? 'the static page has no server' : false;

export function onpath(names) {
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const n of names) if (dir && existsSync(join(dir, n))) return join(dir, n);
  throw new Error(`none of ${names.join(', ')} is on PATH`);
}

const running = new Set();
for (const sig of ['SIGINT', 'SIGTERM'])
  process.on(sig, () => {
    for (const p of running) p.kill('SIGKILL');
    process.exit(1);
  });

// One calvix-host --serve on `port` (0: one the system picks), with a private
// TMPDIR to see it leaves nothing. It prints its two addresses together, the
// token's first and then the one-time one.
export async function serve(args = [], { port = 0, tmp = mkdtempSync(join(tmpdir(), 'studio-')) } = {}) {
  return staticdir ? servestatic(args, { port, tmp }) : servehost(args, { port, tmp });
}

// calvix-host --serve whichever page the tests run on: the reference the
// static page is held to.
export async function servehost(args = [], { port = 0, tmp = mkdtempSync(join(tmpdir(), 'studio-')) } = {}) {
  const proc = spawn(hostbin, ['--serve', String(port), ...args], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, TMPDIR: tmp } });
  running.add(proc);
  proc.once('exit', () => running.delete(proc));
  let err = '';
  proc.stderr.on('data', (d) => (err += d));
  const lines = [];
  await new Promise((ok, fail) => {
    const rl = createInterface({ input: proc.stdout });
    rl.on('line', (l) => lines.push(l) === 2 && ok());
    proc.once('exit', (code) => fail(new Error(`calvix-host ended with ${code}: ${err}`)));
  });
  const u = new URL(lines[0]);
  return { proc, url: lines[0], once: lines[1], tmp, port: Number(u.port), token: u.searchParams.get('token'), stderr: () => err };
}

// The static page served by Python's plain http.server from a folder of
// its own: the page's files, and a form file given as calvix-host is given
// one, which the page opens at start (form=). --both is the page's both.
async function servestatic(args, { port, tmp }) {
  const www = mkdtempSync(join(tmpdir(), 'studio-www-'));
  for (const f of readdirSync(staticdir)) symlinkSync(join(staticdir, f), join(www, f));
  const q = new URLSearchParams();
  for (const a of args) {
    if (a === '--both') q.set('both', '');
    else if (a.endsWith('.frm')) copyFileSync(a, join(www, basename(a))), q.set('form', basename(a));
    else throw new Error(`the static page takes no ${a}`);
  }
  const proc = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', www, String(port)],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(proc);
  proc.once('exit', () => {
    running.delete(proc);
    rmSync(www, { recursive: true, force: true });
  });
  let err = '';
  proc.stderr.on('data', (d) => (err += d));
  const first = await new Promise((ok, fail) => {
    createInterface({ input: proc.stdout }).once('line', ok);
    proc.once('exit', (code) => fail(new Error(`the file server ended with ${code}: ${err}`)));
  });
  const served = Number(/ port (\d+)/.exec(first)[1]);
  const query = q.toString().replace(/=(&|$)/g, '$1');
  const url = `http://127.0.0.1:${served}/index.html${query ? `?${query}` : ''}`;
  return { proc, url, tmp, port: served, token: '', stderr: () => err, static: true, page: null };
}

// Opens the Studio's page in `page`. The first page opened on a static
// page's server is the one ask() asks: its session is the Studio.
export async function visit(page, srv) {
  const r = await page.goto(srv.url);
  srv.page ||= page;
  return r;
}

// Ends the host as Ctrl-C does: how it ended and what it left in its
// scratch folder. The folder goes too unless `keep` (a host started again
// on it).
export async function stop(srv, { keep = false } = {}) {
  const ended = new Promise((ok) => srv.proc.once('exit', (code, sig) => ok({ code, sig })));
  // Python's file server ends cleanly (status 0) on SIGINT only.
  srv.proc.kill(srv.static ? 'SIGINT' : 'SIGTERM');
  const r = await ended;
  const left = readdirSync(srv.tmp);
  if (!keep) rmSync(srv.tmp, { recursive: true, force: true });
  return { ...r, left };
}

// A request as a script sends it, answered as a Response: over HTTP with
// the token, or, on the static page, handed to the page's own transport
// (which changes nothing the page shows, as a script's request does not).
export async function ask(srv, path, opts = {}) {
  if (!srv.static) {
    const headers = { 'X-Calvix-Token': srv.token, ...(opts.headers || {}) };
    return fetch(`http://127.0.0.1:${srv.port}${path}`, { ...opts, headers });
  }
  if (!srv.page) throw new Error('no page is open on the static Studio: visit() one first');
  const body = opts.body === undefined ? null : [...(typeof opts.body === 'string' ? Buffer.from(opts.body) : new Uint8Array(opts.body))];
  const r = await srv.page.evaluate(async ([path, method, body]) => {
    const res = await inpage(path, { method, body: body ? new Uint8Array(body) : undefined });
    return { status: res.status, headers: [...res.headers], body: [...new Uint8Array(await res.arrayBuffer())] };
  }, [path, opts.method || 'GET', body]);
  return new Response(r.status === 204 ? null : Buffer.from(r.body), { status: r.status, headers: r.headers });
}

// The host's answers, asked directly (the page is not involved).
export async function host(srv, cmd, ...args) {
  const r = await ask(srv, '/api/do', {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args: args.map(String) }),
  });
  return r.json();
}

export async function hoststate(srv, view = {}) {
  const q = new URLSearchParams(view).toString();
  const r = await ask(srv, `/api/state?${q}`);
  return r.json();
}

// Debian's chromium, headless and quiet: nothing fetched, nothing synced.
export function browseropts(...more) {
  return {
    executablePath: onpath(['chromium', 'chromium-browser']),
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...more],
  };
}
