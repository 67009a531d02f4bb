// SPDX-License-Identifier: MIT
// The calvix_ calls of compiled programs over the engine's compiler.
#include <cstring>

#include "apicall.h"
#include "calvix.h"
#include "exprprog.h"
#include "libexport.h"

static prog_t *progof(calvix_program *p) { return reinterpret_cast<prog_t *>(p); }

// Compiling reads nothing of the engine, so it takes no lock: only the
// engine's address goes into the program.
CALVIX_EXPORT int CALVIX_API calvix_compile(calvix_engine *engine, const char *text, size_t length,
                                            calvix_program **out) {
  if (!out) return CALVIX_EARG;
  *out = nullptr;
  if (!text && length) return CALVIX_EARG;
  const char *s = text ? text : "";
  const void *nul = length ? std::memchr(s, 0, length) : nullptr;
  prog_t *p = progmake(engof(engine), s, nul ? static_cast<const char *>(nul) : s + length);
  if (!p) return CALVIX_ENOMEM;
  *out = reinterpret_cast<calvix_program *>(p);
  return 0;
}

// The run's value into the caller's record (the run wrote its span),
// field by field: a run is short enough that clearing the record first
// would be a tenth of it.
static inline int put(val_t v, const eng_t *e, calvix_result *r) {
  r->ival = 0;
  r->dval = 0.0;
  r->message = nullptr;
  if (v.t == 'd') [[likely]] {
    r->type = CALVIX_DOUBLE;
    r->dval = v.v.dval;
    return r->error = 0;
  }
  if (v.t == 'i') {
    r->type = CALVIX_INT;
    r->ival = v.v.ival;
    return r->error = 0;
  }
  r->type = CALVIX_ERROR;
  r->error = v.v.ival;
  r->message = v.v.ival == ERR_FUNC ? e->funcmsg : exprerrmsg(static_cast<int16_t>(v.v.ival));
  return r->error;
}

// A program of the process-wide engine, or of an engine that is running
// a caller's function: under the lock, or refused.
[[gnu::noinline]] static int runheld(prog_t *p, calvix_result *result) {
  held g(reinterpret_cast<calvix_engine *>(progeng(p)));
  if (g.busy()) {
    *result = calvix_result{};
    result->type = CALVIX_ERROR;
    result->message = calvix_message(CALVIX_EBUSY);
    return result->error = CALVIX_EBUSY;
  }
  val_t v = progrun(p, &result->offset, &result->length);
  return put(v, g.e, result);
}

// A private engine needs no lock (its caller keeps it to one thread), so
// the usual run is the program's own and the copy of its value.
CALVIX_EXPORT int CALVIX_API calvix_run(calvix_program *program, calvix_result *result) {
  if (!program || !result) [[unlikely]]
    return CALVIX_EARG;
  prog_t *p = progof(program);
  eng_t *e = progeng(p);
  if (e == sharedeng() || e->busy) [[unlikely]]
    return runheld(p, result);
  val_t v = progrun(p, &result->offset, &result->length);
  return put(v, e, result);
}

CALVIX_EXPORT void CALVIX_API calvix_progfree(calvix_program *program) {
  if (program) progfree(progof(program));
}
