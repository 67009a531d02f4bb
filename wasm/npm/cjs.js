// The CommonJS module, for require() in Node: compiled at once from the
// file beside this one.
module.exports = calvixapi(new WebAssembly.Module(require('fs').readFileSync(require('path').join(__dirname, 'calvix.wasm'))));
