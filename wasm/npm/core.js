// SPDX-License-Identifier: MIT
// The package's one implementation, shared by its ES module and its
// CommonJS module (the build puts this file in front of each one's few
// lines of loading): calvixapi(module) instantiates the compiled
// calvix.wasm and gives the package's calls.

function calvixapi(wasmModule) {
  // What the module imports: news of its memory's growth, a place for the
  // upper half of a 64-bit value, and the exit that only a broken invariant
  // takes (std::terminate), which becomes an exception here.
  let x = null;
  let tempret = 0;
  const imports = {
    env: {
      emscripten_notify_memory_growth: () => refresh(),
      setTempRet0: (v) => { tempret = v; },
      getTempRet0: () => tempret,
      calvix_jscall: (ctx, n, args, out) => jscall(ctx, n, args, out),
    },
    wasi_snapshot_preview1: {
      proc_exit: (code) => { throw new Error(`calvix.wasm stopped (${code})`); },
      // The C library's clocks: 0 the real time, the others monotonic, in ns.
      clock_time_get: (id, precision, out) => {
        const ns = id === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
        new DataView(x.memory.buffer).setBigUint64(out, ns, true);
        return 0;
      },
    },
  };
  for (const imp of WebAssembly.Module.imports(wasmModule)) {
    if (!(imports[imp.module] && imp.name in imports[imp.module])) throw new Error(`calvix.wasm imports ${imp.module}.${imp.name}, which this package does not give`);
  }
  x = new WebAssembly.Instance(wasmModule, imports).exports;
  x._initialize();

  let u8, i32, f64;
  function refresh() {
    const b = x.memory.buffer;
    u8 = new Uint8Array(b);
    i32 = new Int32Array(b);
    f64 = new Float64Array(b);
  }
  refresh();
  // The module tells of every growth of its memory (the import above), so
  // the views are always current; asking the memory for its buffer at
  // every call would cost more than a short evaluation.

  // One result record and one text buffer, made once and grown when a text
  // needs more: an evaluation from JavaScript allocates nothing in the module.
  const res = x.malloc(32);
  let buf = x.malloc(256), bufsize = 256;
  const enc = new TextEncoder(), dec = new TextDecoder();

  function cstr(p) {
    let e = p;
    while (u8[e]) e++;
    return dec.decode(u8.subarray(p, e));
  }
  // The text as UTF-8 in buf; its length in bytes.
  function put(text) {
    idle();
    if (typeof text !== 'string') throw new TypeError('the text must be a string');
    if (text.length * 3 >= bufsize) {
      const need = text.length * 3 + 1;
      const p = x.malloc(need);
      if (!p) throw new RangeError('no memory for the text');
      x.free(buf);
      buf = p;
      bufsize = need;
    }
    // Short ASCII texts byte by byte: encodeInto's own cost is more than a
    // short formula's evaluation.
    const n = text.length;
    if (n <= 64) {
      let i = 0;
      for (; i < n; i++) {
        const c = text.charCodeAt(i);
        if (c > 127) break;
        u8[buf + i] = c;
      }
      if (i === n) return n;
    }
    return enc.encodeInto(text, u8.subarray(buf, buf + bufsize)).written;
  }
  // Byte offsets in the UTF-8 text as offsets in the JavaScript string.
  function units(text, bytes) {
    return dec.decode(enc.encode(text).subarray(0, bytes)).length;
  }

  const messages = [];
  function message(n) {
    return messages[n] ?? (messages[n] = cstr(x.calvix_message(n)));
  }

  // The functions of the caller's own, by the number the module hands back
  // (ctx), and the room for a failing one's message. While one runs, the
  // engine is in the middle of an evaluation that reads the package's text
  // buffer: the library cannot be called until it returns.
  const jsfuncs = [null];
  const failmsg = x.malloc(128);
  let calling = 0;
  function jscall(ctx, n, args, out) {
    const fn = jsfuncs[ctx];
    const a = new Array(n);
    for (let i = 0; i < n; i++) a[i] = f64[(args >> 3) + 2 * i + 1];
    calling++;
    let v;
    try {
      v = fn(...a);
    } catch (err) {
      const b = enc.encode(String(err && err.message !== undefined ? err.message : err)).subarray(0, 127);
      u8.set(b, failmsg);
      u8[failmsg + b.length] = 0;
      return failmsg;
    } finally {
      calling--;
    }
    if (typeof v === 'object' && v !== null && v.type === 'int' && Number.isInteger(v.value)) {
      i32[out >> 2] = 1;
      i32[(out >> 2) + 1] = v.value | 0;
    } else {
      i32[out >> 2] = 2;
      f64[(out >> 3) + 1] = typeof v === 'object' && v !== null ? Number(v.value) : Number(v);
    }
    return 0;
  }
  function idle() {
    if (calling) throw new Error('a function of your own cannot call calvix while it runs');
  }

  class CalvixError extends Error {
    constructor(number, message, offset, length) {
      super(message);
      this.name = 'CalvixError';
      this.number = number;
      this.offset = offset;
      this.length = length;
    }
  }

  // The result record as a value, or thrown as a CalvixError.
  function value(text) {
    const t = i32[res >> 2];
    if (t === 1) return { type: 'int', value: i32[(res >> 2) + 1] };
    if (t === 2) return { type: 'double', value: f64[(res >> 3) + 1] };
    throw failure(text);
  }
  function failure(text) {
    const n = i32[(res >> 2) + 4], off = i32[(res >> 2) + 6] >>> 0, len = i32[(res >> 2) + 7] >>> 0;
    const o = units(text, off);
    // The result's own message: a function of the caller's own gives its.
    return new CalvixError(n, cstr(i32[(res >> 2) + 5]), o, units(text, off + len) - o);
  }
  function refuse(code, what) {
    if (code === 0) return;
    const m = message(code);
    if (code > 0) throw new CalvixError(code, m, 0, 0);
    throw new (code === -2 || code === -4 ? RangeError : Error)(`${what}: ${m}`);
  }

  function int32(v, at) {
    if (!Number.isInteger(v) || v < -2147483648 || v > 2147483647) throw new RangeError(`${at}: the value must be a 32-bit integer`);
  }
  function number(v, at) {
    if (typeof v !== 'number') throw new TypeError(`${at}: the value must be a number`);
  }
  // Programs and handles are made by their engine only: each holds an
  // address or a slot in the module that no caller may make up.
  const madehere = Symbol('calvix');
  function ours(key, what) {
    if (key !== madehere) throw new TypeError(`a ${what} is made by its engine (Engine#${what === 'Program' ? 'compile' : 'lookup'})`);
  }

  class Engine {
    #e;
    #progs = new Set();
    constructor(options = {}, shared = false) {
      if (shared) {
        this.#e = x.calvix_shared();
        return;
      }
      const names = options.names ?? 0;
      if (!Number.isInteger(names)) throw new TypeError('names must be a whole number');
      // calvix_config: size, names, strict (abi.cpp checks the layout).
      const opt = x.malloc(16), out = opt + 12;
      i32[opt >> 2] = 12;
      i32[(opt >> 2) + 1] = names;
      i32[(opt >> 2) + 2] = options.strict ? 1 : 0;
      const code = x.calvix_create(opt, out);
      const e = i32[out >> 2];
      x.free(opt);
      refuse(code, 'new Engine');
      this.#e = e;
    }
    #live() {
      if (!this.#e) throw new Error('the engine has been freed');
      return this.#e;
    }
    // The value of a text, as a number; a CalvixError for an invalid one.
    evaluate(text) {
      const n = put(text);
      x.calvix_evaln(this.#live(), buf, n, res);
      const t = i32[res >> 2];
      if (t === 1) return i32[(res >> 2) + 1];
      if (t === 2) return f64[(res >> 3) + 1];
      throw failure(text);
    }
    // The same with its type: { type: 'int' | 'double', value }.
    eval(text) {
      const n = put(text);
      x.calvix_evaln(this.#live(), buf, n, res);
      return value(text);
    }
    #name(name, at) {
      if (typeof name !== 'string') throw new TypeError('a name must be a string');
      const n = put(name);
      if (n >= bufsize || name.includes('\0')) throw new RangeError(`${at}: ${message(-2)}`);
      u8[buf + n] = 0;
    }
    setInt(name, v) {
      int32(v, 'setInt');
      this.#name(name, 'setInt');
      refuse(x.calvix_setint(this.#live(), buf, v), 'setInt');
    }
    setDouble(name, v) {
      number(v, 'setDouble');
      this.#name(name, 'setDouble');
      refuse(x.calvix_setdouble(this.#live(), buf, v), 'setDouble');
    }
    // A variable's value, or undefined when there is none.
    get(name) {
      this.#name(name, 'get');
      if (x.calvix_get(this.#live(), buf, res) !== 0) return undefined;
      return value(name);
    }
    // The variable called name by its handle: made (as the integer 0) when
    // there is none, even with strict names, refused as setInt refuses.
    lookup(name) {
      this.#name(name, 'lookup');
      refuse(x.calvix_lookup(this.#live(), buf, res), 'lookup');
      return new Handle(madehere, () => this.#e, new DataView(x.memory.buffer).getBigUint64(res, true), name);
    }
    // Every name, constants first, in the order they were made.
    variables() {
      const e = this.#live(), out = [];
      const nm = x.malloc(128);
      try {
        for (let i = 0, n = x.calvix_count(e); i < n; i++) {
          if (x.calvix_slot(e, i, nm, 128, res) !== 0) continue;
          out.push({ name: cstr(nm), ...value('') });
        }
      } finally {
        x.free(nm);
      }
      return out;
    }
    // Back to the state at load; the engine's functions stay.
    reset() {
      idle();
      x.calvix_reset(this.#live());
    }
    // Add a function of your own, taking nargs arguments (0 to 8, or -1
    // for any number): fn gets them as numbers and returns a number (a
    // double) or { type: 'int', value }; what it throws fails the
    // evaluation with error 17 and its message.
    addFunction(name, nargs, fn) {
      if (typeof fn !== 'function') throw new TypeError('addFunction: fn must be a function');
      if (!Number.isInteger(nargs)) throw new TypeError('addFunction: nargs must be a whole number');
      this.#name(name, 'addFunction');
      jsfuncs.push(fn);
      const code = x.calvix_addfunc(this.#live(), buf, nargs, jsfn, jsfuncs.length - 1);
      if (code !== 0) jsfuncs.pop();
      refuse(code, 'addFunction');
    }
    // A text compiled once for this engine, run any number of times with
    // exactly what evaluating it there and then gives.
    compile(text) {
      const n = put(text), out = x.malloc(4);
      const code = x.calvix_compile(this.#live(), buf, n, out);
      const p = i32[out >> 2];
      x.free(out);
      refuse(code, 'compile');
      const prog = new Program(madehere, p, text, this.#progs);
      this.#progs.add(prog);
      return prog;
    }
    // Frees a private engine; the shared one stays.
    // Its programs go with it.
    free() {
      idle();
      for (const p of this.#progs) p.free();
      if (this.#e && this.#e !== x.calvix_shared()) x.calvix_free(this.#e);
      this.#e = 0;
    }
  }

  const jsfn = x.calvix_jsfunc();

  class Program {
    #p;
    #text;
    #of;
    constructor(key, p, text, of) {
      ours(key, 'Program');
      this.#p = p;
      this.#text = text;
      this.#of = of;
    }
    #live() {
      idle();
      if (!this.#p) throw new Error('the program has been freed');
      return this.#p;
    }
    // Its value as a number; a CalvixError as evaluating would give.
    run() {
      x.calvix_run(this.#live(), res);
      const t = i32[res >> 2];
      if (t === 1) return i32[(res >> 2) + 1];
      if (t === 2) return f64[(res >> 3) + 1];
      throw failure(this.#text);
    }
    // The same with its type.
    runValue() {
      x.calvix_run(this.#live(), res);
      return value(this.#text);
    }
    free() {
      if (this.#p) x.calvix_progfree(this.#p);
      this.#p = 0;
      this.#of.delete(this);
    }
  }

  // A variable by its slot: set and read without its name, in constant
  // time. The library refuses a handle from before its engine's reset (it
  // carries the engine's tag since then); one whose engine has been freed
  // is refused here, before its address, which a new engine may have
  // taken since, is used.
  class Handle {
    #h;
    #engine;
    #name;
    constructor(key, engine, h, name) {
      ours(key, 'Handle');
      this.#engine = engine;
      this.#h = h;
      this.#name = name;
    }
    get name() {
      return this.#name;
    }
    #live(at) {
      idle();
      const e = this.#engine();
      if (!e) throw new Error(`${at}: the engine of ${this.#name} has been freed`);
      return e;
    }
    #check(code, at) {
      if (code === -7 /* CALVIX_EHANDLE */) throw new Error(`${at}: the handle of ${this.#name} is from before its engine's reset (look it up again)`);
      refuse(code, at);
    }
    setInt(v) {
      int32(v, 'Handle#setInt');
      this.#check(x.calvix_hsetint(this.#live('Handle#setInt'), this.#h, v), 'Handle#setInt');
    }
    setDouble(v) {
      this.#double(v, 'Handle#setDouble');
    }
    #double(v, at) {
      number(v, at);
      this.#check(x.calvix_hsetdouble(this.#live(at), this.#h, v), at);
    }
    // { type: 'int' | 'double', value }
    get() {
      this.#check(x.calvix_hget(this.#live('Handle#get'), this.#h, res), 'Handle#get');
      return value('');
    }
    // The value as a number; a number assigned is a double (as a
    // JavaScript number is), setInt gives an int.
    get value() {
      this.#check(x.calvix_hget(this.#live('Handle#value'), this.#h, res), 'Handle#value');
      return i32[res >> 2] === 1 ? i32[(res >> 2) + 1] : f64[(res >> 3) + 1];
    }
    set value(v) {
      this.#double(v, 'Handle#value');
    }
  }

  const shared = new Engine({}, true);
  return {
    Engine,
    Program,
    Handle,
    CalvixError,
    shared,
    evaluate: (text) => shared.evaluate(text),
    version: () => {
      const v = x.calvix_version();
      return `${Math.floor(v / 10000)}.${Math.floor(v / 100) % 100}.${v % 100}`;
    },
  };
}
