// SPDX-License-Identifier: MIT
// The calvix_ functions of calvix.h over engine records: private engines
// made here, the process-wide one under its lock.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "apicall.h"
#include "calvix.h"
#include "expreval.h"
#include "exprfunc.h"
#include "exprvars.h"
#include "libexport.h"
#include "shared.h"

CALVIX_EXPORT int CALVIX_API calvix_version(void) { return CALVIX_VERSION_NUMBER; }

CALVIX_EXPORT const char *CALVIX_API calvix_message(int code) {
  switch (code) {
    case CALVIX_EARG: return "a required pointer is null";
    case CALVIX_ENAME: return "not a variable's name";
    case CALVIX_ENOVAR: return "no such variable";
    case CALVIX_ESIZE: return "a count or size out of range";
    case CALVIX_ENOMEM: return "out of memory";
    case CALVIX_EUSED: return "the name is already in use";
    case CALVIX_EHANDLE: return "not a handle of this engine since its reset";
    case CALVIX_EBUSY: return "the engine is running a function of its own";
    case CALVIX_ESHARED: return "not for the process-wide engine";
  }
  if (code < 0 || code > ERR_LAST) return "unknown error";
  return exprerrmsg(static_cast<int16_t>(code));
}

static_assert(CALVIX_UNKNOWNVAR == ERR_NOVAR && CALVIX_FUNCFAILED == ERR_FUNC && ERR_LAST == ERR_FUNC);
static_assert(CALVIX_NAME_MAX == NAMEMAX && CALVIX_ARGS_MAX == FUNCARGS && CALVIX_VARARGS == FUNCVARARGS);
static_assert(CALVIX_NEST_MAX == EXPRDEPTH - 1);

// Handles' tags: one process-wide count, so no two engines and no two
// resets ever share one; 1 is the process-wide engine's first.
static std::atomic<uint64_t> lasttag{1};
static uint64_t newtag() { return lasttag.fetch_add(1, std::memory_order_relaxed) + 1; }

// The caller's functions of an engine, which it points to: the rows, the
// names they point to, the index.
static void funcsfree(eng_t *e) {
  for (int16_t i = 0; i < e->nfuncs; i++) std::free(const_cast<char *>(e->funcs[i].name));
  std::free(const_cast<func_t *>(e->funcs));
  std::free(e->fidx);
}

static int make(int names, bool strict, calvix_engine **out) {
  if (names < CALVIX_NAMES_MIN || names > CALVIX_NAMES_MAX) return CALVIX_ESIZE;
  void *mem = std::malloc(engsize(static_cast<int16_t>(names)));
  if (!mem) return CALVIX_ENOMEM;
  eng_t *e = engmake(mem, static_cast<int16_t>(names));
  e->strict = strict;
  e->htag = newtag();
  *out = reinterpret_cast<calvix_engine *>(e);
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_new(const calvix_options *options, calvix_engine **out) {
  if (!out) return CALVIX_EARG;
  *out = nullptr;
  return make(options && options->names ? options->names : CALVIX_NAMES_DEFAULT, false, out);
}

// The smallest record: size and names, the fields calvix_options had.
static constexpr size_t CONFIGMIN = offsetof(calvix_config, names) + sizeof(int);

CALVIX_EXPORT int CALVIX_API calvix_create(const calvix_config *config, calvix_engine **out) {
  if (!out) return CALVIX_EARG;
  *out = nullptr;
  if (!config) return make(CALVIX_NAMES_DEFAULT, false, out);
  size_t size = config->size;
  if (size < CONFIGMIN) return CALVIX_ESIZE;
  // A newer caller's fields that this library does not know must be zero:
  // an option asked for and silently ignored would be a wrong answer.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(config);
  for (size_t i = sizeof(calvix_config); i < size; i++)
    if (bytes[i]) return CALVIX_ESIZE;
  calvix_config c = CALVIX_CONFIG_INIT;
  std::memcpy(&c, config, size < sizeof c ? size : sizeof c);
  return make(c.names ? c.names : CALVIX_NAMES_DEFAULT, c.strict != 0, out);
}

CALVIX_EXPORT void CALVIX_API calvix_free(calvix_engine *engine) {
  if (!engine || engof(engine) == sharedeng()) return;
  eng_t *e = engof(engine);
  // Freed from inside its own function, the evaluation running it would
  // go on in freed memory: left alone, as the shared engine is.
  if (e->busy) return;
  funcsfree(e);
  std::free(engine);
}

CALVIX_EXPORT calvix_engine *CALVIX_API calvix_shared(void) { return reinterpret_cast<calvix_engine *>(sharedeng()); }

CALVIX_EXPORT double CALVIX_API calvix_double(const calvix_result *r) {
  if (!r) return NAN;
  if (r->type == CALVIX_INT) return r->ival;
  if (r->type == CALVIX_DOUBLE) return r->dval;
  return NAN;
}

// The one text driver: every evaluation of a text with a result record,
// from every caller, comes through here.
static int evalspan(calvix_engine *h, const char *text, const char *end, calvix_result *r) {
  held g(h);
  if (g.busy()) {
    *r = calvix_result{};
    r->type = CALVIX_ERROR;
    r->message = calvix_message(CALVIX_EBUSY);
    return r->error = CALVIX_EBUSY;
  }
  value(expreval(g.e, text, end), r);
  // A failing function's own words, which stay in the engine until its
  // next evaluation.
  if (r->error == ERR_FUNC) r->message = g.e->funcmsg;
  scanspan(g.e, &r->offset, &r->length);
  return r->error;
}

CALVIX_EXPORT int CALVIX_API calvix_eval(calvix_engine *engine, const char *text, calvix_result *result) {
  if (!result) return CALVIX_EARG;
  const char *s = text ? text : "";
  return evalspan(engine, s, s + std::strlen(s), result);
}

CALVIX_EXPORT int CALVIX_API calvix_evaln(calvix_engine *engine, const char *text, size_t length,
                                          calvix_result *result) {
  if (!result || (!text && length)) return CALVIX_EARG;
  const char *s = text ? text : "";
  const void *nul = length ? std::memchr(s, 0, length) : nullptr;
  return evalspan(engine, s, nul ? static_cast<const char *>(nul) : s + length, result);
}

// Whether name is one that a text of e reads as a variable: the scanner's
// rule, and none of e's own functions.
static bool isvarname(const eng_t *e, const char *name) {
  return scanvarname(name) && (!e->nfuncs || funcfind(e, name, varhash(name)) < 0);
}

static int set(calvix_engine *engine, const char *name, val_t v) {
  if (!name) return CALVIX_EARG;
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  if (!isvarname(g.e, name)) return CALVIX_ENAME;
  int16_t i = varmake(g.e, name);
  if (i < 0) return -i;
  varset(g.e, i, v);
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_setint(calvix_engine *engine, const char *name, int32_t v) {
  return set(engine, name, mkint(v));
}

CALVIX_EXPORT int CALVIX_API calvix_setdouble(calvix_engine *engine, const char *name, double v) {
  return set(engine, name, mkdbl(v));
}

CALVIX_EXPORT int CALVIX_API calvix_get(calvix_engine *engine, const char *name, calvix_result *out) {
  if (!name || !out) return CALVIX_EARG;
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  int16_t i = varfind(g.e, name);
  if (i < 0) return CALVIX_ENOVAR;
  value(varget(g.e, i), out);
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_count(calvix_engine *engine) {
  held g(engine);
  return varcount(g.e);
}

CALVIX_EXPORT int CALVIX_API calvix_slot(calvix_engine *engine, int slot, char *name, size_t size,
                                         calvix_result *out) {
  if (!name || !out) return CALVIX_EARG;
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  if (slot < 0 || slot >= g.e->names || !varname(g.e, static_cast<int16_t>(slot))) return CALVIX_ENOVAR;
  const char *n = varname(g.e, static_cast<int16_t>(slot));
  size_t k = std::strlen(n);
  if (k >= size) return CALVIX_ESIZE;
  std::memcpy(name, n, k + 1);
  value(varget(g.e, static_cast<int16_t>(slot)), out);
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_reset(calvix_engine *engine) {
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  engreset(g.e);
  g.e->htag = newtag();
  return 0;
}

// A handle: the engine's tag since its last reset above the slot's 16 bits.
// Tags never repeat, so one of another engine or from before a reset
// never matches, whatever the slot.
static calvix_var handle(const eng_t *e, int16_t slot) { return e->htag << 16 | static_cast<uint16_t>(slot); }
static int16_t slotof(const eng_t *e, calvix_var h) {
  if (h >> 16 != e->htag) return -1;
  int16_t slot = static_cast<int16_t>(h & 0xffff);
  return slot < e->nvars ? slot : -1;
}

CALVIX_EXPORT int CALVIX_API calvix_lookup(calvix_engine *engine, const char *name, calvix_var *out) {
  if (!name || !out) return CALVIX_EARG;
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  if (!isvarname(g.e, name)) return CALVIX_ENAME;
  int16_t i = varmake(g.e, name);
  if (i < 0) return -i;
  *out = handle(g.e, i);
  return 0;
}

[[gnu::noinline]] static int hset(calvix_engine *engine, calvix_var h, val_t v) {
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  int16_t i = slotof(g.e, h);
  if (i < 0) return CALVIX_EHANDLE;
  varset(g.e, i, v);
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_hsetint(calvix_engine *engine, calvix_var h, int32_t v) {
  return hset(engine, h, mkint(v));
}

// A caller sets a program's variables before each run: a private engine
// that runs no function of the caller's takes the value without the
// lock's tests.
CALVIX_EXPORT int CALVIX_API calvix_hsetdouble(calvix_engine *engine, calvix_var h, double v) {
  eng_t *e = reinterpret_cast<eng_t *>(engine);
  if (!e || e == sharedeng() || e->busy) [[unlikely]]
    return hset(engine, h, mkdbl(v));
  int16_t i = slotof(e, h);
  if (i < 0) [[unlikely]]
    return CALVIX_EHANDLE;
  varset(e, i, mkdbl(v));
  return 0;
}

CALVIX_EXPORT int CALVIX_API calvix_hget(calvix_engine *engine, calvix_var h, calvix_result *out) {
  if (!out) return CALVIX_EARG;
  held g(engine);
  if (g.busy()) return CALVIX_EBUSY;
  int16_t i = slotof(g.e, h);
  if (i < 0) return CALVIX_EHANDLE;
  value(varget(g.e, i), out);
  return 0;
}

// How the engine calls a caller's function: the arguments as the API's
// values, the callback, its value or its message back.
static bool callout(eng_t *e, const func_t *row, const val_t *args, int n, val_t *out) {
  calvix_value av[EXPRDEPTH];
  for (int i = 0; i < n; i++) {
    av[i] = calvix_value{};
    if (args[i].t == 'i') {
      av[i].type = CALVIX_INT;
      av[i].ival = args[i].v.ival;
      av[i].dval = args[i].v.ival;
    } else {
      av[i].type = CALVIX_DOUBLE;
      av[i].dval = args[i].v.dval;
    }
  }
  calvix_value r{};
  r.type = CALVIX_ERROR;
  const char *msg = reinterpret_cast<calvix_func>(row->fn)(row->ctx, n, av, &r);
  if (!msg && r.type == CALVIX_INT) {
    *out = mkint(r.ival);
    return true;
  }
  if (!msg && r.type == CALVIX_DOUBLE) {
    *out = mkdbl(r.dval);
    return true;
  }
  if (!msg) msg = "the function gave no value";
  size_t k = strnlen(msg, sizeof e->funcmsg - 1);
  std::memcpy(e->funcmsg, msg, k);
  e->funcmsg[k] = 0;
  return false;
}

CALVIX_EXPORT int CALVIX_API calvix_addfunc(calvix_engine *engine, const char *name, int nargs, calvix_func fn,
                                            void *ctx) {
  if (!name || !fn) return CALVIX_EARG;
  if (!engine || engof(engine) == sharedeng()) return CALVIX_ESHARED;
  eng_t *e = engof(engine);
  if (e->busy) return CALVIX_EBUSY;
  if (nargs != CALVIX_VARARGS && (nargs < 0 || nargs > CALVIX_ARGS_MAX)) return CALVIX_ESIZE;
  if (!scanvarname(name)) return CALVIX_ENAME;
  uint32_t h = varhash(name);
  if (varfindh(e, name, h) >= 0 || funcfind(e, name, h) >= 0) return CALVIX_EUSED;
  if (e->nfuncs >= INT16_MAX - NFUNCS) return CALVIX_ESIZE;
  // New rows and a new index, the old ones freed only once both exist: a
  // failure leaves the engine as it was.
  int16_t n = static_cast<int16_t>(e->nfuncs + 1);
  int bits = engidxbits(n);
  size_t len = std::strlen(name) + 1;
  auto *rows = static_cast<func_t *>(std::malloc(n * sizeof(func_t)));
  auto *idx = static_cast<int16_t *>(std::malloc((size_t{1} << bits) * sizeof(int16_t)));
  auto *copy = static_cast<char *>(std::malloc(len));
  if (!rows || !idx || !copy) {
    std::free(rows);
    std::free(idx);
    std::free(copy);
    return CALVIX_ENOMEM;
  }
  std::memcpy(copy, name, len);
  if (e->nfuncs) std::memcpy(rows, e->funcs, e->nfuncs * sizeof(func_t));
  func_t &r = rows[n - 1];
  r = func_t{};
  r.name = copy;
  r.kind = 'u';
  r.conv = ' ';
  r.nargs = static_cast<int16_t>(nargs);
  r.h.call = callout;
  r.fn = reinterpret_cast<void (*)(void)>(fn);
  r.ctx = ctx;
  uint32_t mask = (uint32_t{1} << bits) - 1;
  for (uint32_t i = 0; i <= mask; i++) idx[i] = -1;
  for (int16_t i = 0; i < n; i++) varidxput(idx, mask, varhash(rows[i].name) >> (32 - bits), i);
  std::free(const_cast<func_t *>(e->funcs));
  std::free(e->fidx);
  e->funcs = rows;
  e->fidx = idx;
  e->fbits = bits;
  e->nfuncs = n;
  e->gen++;  // a ready program tests the generation alone: it must see the new function
  return 0;
}
