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

CALVIX_EXPORT int CALVIX_API calvix_run(calvix_program *program, calvix_result *result) {
  if (!program || !result) return CALVIX_EARG;
  prog_t *p = progof(program);
  held g(reinterpret_cast<calvix_engine *>(progeng(p)));
  if (g.busy()) {
    *result = calvix_result{};
    result->type = CALVIX_ERROR;
    result->message = calvix_message(CALVIX_EBUSY);
    return result->error = CALVIX_EBUSY;
  }
  size_t off, len;
  value(progrun(p, &off, &len), result);
  if (result->error == ERR_FUNC) result->message = g.e->funcmsg;
  result->offset = off;
  result->length = len;
  return result->error;
}

CALVIX_EXPORT void CALVIX_API calvix_progfree(calvix_program *program) {
  if (program) progfree(progof(program));
}
