// SPDX-License-Identifier: MIT
// The ES module: the compiled module beside this file, read from disk in
// Node and fetched in a browser.
const wasmurl = new URL('./calvix.wasm', import.meta.url);
let bytes;
if (wasmurl.protocol === 'file:' && typeof process === 'object' && process.versions?.node) {
  const { readFile } = await import('node:fs/promises');
  bytes = await readFile(wasmurl);
} else {
  const r = await fetch(wasmurl);
  if (!r.ok) throw new Error(`calvix.wasm: ${r.status} ${r.statusText}`);
  bytes = await r.arrayBuffer();
}
const api = calvixapi(await WebAssembly.compile(bytes));
export const { Engine, Program, Handle, CalvixError, shared, evaluate, version } = api;
export default api;
