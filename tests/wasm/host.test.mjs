// SPDX-License-Identifier: MIT
// calvix-host built to WebAssembly (the platform, the control and the
// engine linked into one module, the control found by the static loader)
// beside the native calvix-host: the examples' scripts and a session that
// reads pixels, property values and the exports and saves a form file give
// the same lines and the same file.
//   CALVIX_HOST=build/bin/calvix-host CALVIX_HOST_WASM=build-wasm/bin/calvix-host.js node --test tests/wasm/host.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const native = process.env.CALVIX_HOST ?? join(top, 'build', 'bin', 'calvix-host');
const wasm = process.env.CALVIX_HOST_WASM ?? join(top, 'build-wasm', 'bin', 'calvix-host.js');

function run(cmd, args, cwd) {
  const r = spawnSync(cmd, args, { cwd, encoding: 'latin1' });
  if (r.error) throw r.error;
  return { status: r.status, out: r.stdout, err: r.stderr };
}
const both = (args, cwd) => [run(native, args, cwd), run(process.execPath, [wasm, ...args], cwd)];

test("the examples' scripts", () => {
  const ex = join(top, 'examples');
  for (const args of [['loan.frm', '--script', 'loan.txt'], ['--both', '--script', 'clients.txt']]) {
    const [n, w] = both(args, ex);
    assert.ok(n.out.split('\n').length > 5, `${args}: ${n.err}`);
    assert.deepEqual(w, n, args.join(' '));
  }
});

test('pixels, properties, the exports, errors and a saved form file', () => {
  const dir = mkdtempSync(join(tmpdir(), 'calvix-host-wasm-'));
  try {
    const script = [
      'form Main 200 120', 'add A 10 10', 'add B 50 10 40 30', 'set A StrInput x = 2*pi', 'get A NumValue',
      'get A IsNumExpr', 'get A StrLength', 'set B StrInput x / 3', 'get B NumValue', 'set B NumValue 1e50',
      'set A Left 12.5', 'props A', 'rect B', 'list', 'pump', 'pixel 10 10', 'pixel 12 15', 'pixel 60 20',
      'pixel 199 119', 'expres 16777217', 'expres 1/3', 'chkexpr (1', 'matstrlen abc', 'mode run', 'mode', 'pump',
      'pixel 10 10', 'mode design', 'set A StrInput "a\\tb"', 'get A StrInput', 'save OUT.frm', 'counts',
    ].join('\n') + '\n';
    const outs = [];
    for (const [name, cmd, pre] of [['native', native, []], ['wasm', process.execPath, [wasm]]]) {
      const d = join(dir, name);
      spawnSync('mkdir', ['-p', d]);
      writeFileSync(join(d, 's.txt'), script.replace('OUT.frm', 'saved.frm'));
      const r = run(cmd, [...pre, '--script', 's.txt'], d);
      outs.push({ ...r, file: readFileSync(join(d, 'saved.frm'), 'latin1') });
    }
    assert.ok(outs[0].out.includes('pixel 10 10 = #'), outs[0].out + outs[0].err);
    assert.deepEqual(outs[1], outs[0]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
