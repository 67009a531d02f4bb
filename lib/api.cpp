// SPDX-License-Identifier: MIT
// The calvix_ functions of calvix.h over engine records: private engines
// made here, the process-wide one under its lock.
#include <cstdlib>
#include <cstring>

#include "apicall.h"
#include "calvix.h"
#include "expreval.h"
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
  }
  if (code < 0 || code > 15) return "unknown error";
  return exprerrmsg(static_cast<int16_t>(code));
}

CALVIX_EXPORT int CALVIX_API calvix_new(const calvix_options *options, calvix_engine **out) {
  if (!out) return CALVIX_EARG;
  *out = nullptr;
  int names = options && options->names ? options->names : CALVIX_NAMES_DEFAULT;
  if (names < CALVIX_NAMES_MIN || names > CALVIX_NAMES_MAX) return CALVIX_ESIZE;
  void *mem = std::malloc(engsize(static_cast<int16_t>(names)));
  if (!mem) return CALVIX_ENOMEM;
  *out = reinterpret_cast<calvix_engine *>(engmake(mem, static_cast<int16_t>(names)));
  return 0;
}

CALVIX_EXPORT void CALVIX_API calvix_free(calvix_engine *engine) {
  if (engine && engof(engine) != sharedeng()) std::free(engine);
}

CALVIX_EXPORT calvix_engine *CALVIX_API calvix_shared(void) { return reinterpret_cast<calvix_engine *>(sharedeng()); }

// The one text driver: every evaluation of a text with a result record,
// from every caller, comes through here.
static int evalspan(calvix_engine *h, const char *text, const char *end, calvix_result *r) {
  held g(h);
  value(expreval(g.e, text, end), r);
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

static int set(calvix_engine *engine, const char *name, val_t v) {
  if (!name) return CALVIX_EARG;
  if (!scanvarname(name)) return CALVIX_ENAME;
  held g(engine);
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
  engreset(g.e);
  return 0;
}
