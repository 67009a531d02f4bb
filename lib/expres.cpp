// SPDX-License-Identifier: MIT
// EXPRES, CHKEXPR and MATSTRLEN: the process-wide engine's three entry
// points, each evaluation under its lock, and the control's pair of the
// first two (expres.h). MATSTRLEN touches only the caller's text and takes
// no lock.
#include "expres.h"

#include <cstring>

#include "calvix.h"
#include "exprtst.h"
#include "libexport.h"
#include "matfun.h"
#include "shared.h"

CALVIX_EXPORT float CALVIX_API EXPRES(const char *text) {
  sharedlock();
  float r = expres(sharedeng(), text);
  sharedunlock();
  return r;
}

CALVIX_EXPORT short CALVIX_API CHKEXPR(const char *text) {
  sharedlock();
  short r = chkexpr(sharedeng(), text);
  sharedunlock();
  return r;
}

void expreschk(const char *text, float *real, short *valid) {
  // Measured once for both: the engine writes to no text.
  const char *s = text ? text : "";
  const char *end = s + std::strlen(s);
  sharedlock();
  eng_t *e = sharedeng();
  val_t v = expreval(e, s, end);
  *real = valfloat(v);
  *valid = valcheck(evalagain(e, s, end, v));
  sharedunlock();
}

CALVIX_EXPORT unsigned short CALVIX_API MATSTRLEN(const char *text) { return MatStrlen(text); }
