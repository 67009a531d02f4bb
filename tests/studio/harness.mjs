// SPDX-License-Identifier: MIT
// What the Studio's browser tests share: a calvix-host --serve of their own,
// asked directly, and Debian's chromium. A host still running when the run
// is interrupted is killed, so none outlives the suite.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';

const hostbin = process.env.CALVIX_HOST;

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

// Ends the host as Ctrl-C does: how it ended and what it left in its
// scratch folder. The folder goes too unless `keep` (a host started again
// on it).
export async function stop(srv, { keep = false } = {}) {
  const ended = new Promise((ok) => srv.proc.once('exit', (code, sig) => ok({ code, sig })));
  srv.proc.kill('SIGTERM');
  const r = await ended;
  const left = readdirSync(srv.tmp);
  if (!keep) rmSync(srv.tmp, { recursive: true, force: true });
  return { ...r, left };
}

// The host's answers, asked directly (the page is not involved).
export async function host(srv, cmd, ...args) {
  const r = await fetch(`http://127.0.0.1:${srv.port}/api/do`, {
    method: 'POST', headers: { 'X-Calvix-Token': srv.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args: args.map(String) }),
  });
  return r.json();
}

export async function hoststate(srv, view = {}) {
  const q = new URLSearchParams(view).toString();
  const r = await fetch(`http://127.0.0.1:${srv.port}/api/state?${q}`, { headers: { 'X-Calvix-Token': srv.token } });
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
