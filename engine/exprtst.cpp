#include "exprtst.h"

#include <cmath>
#include <cstring>

#include "expreval.h"

val_t evaltext(eng_t *e, const char *argvs) {
  const char *s = argvs ? argvs : "";
  return expreval(e, s, s + std::strlen(s));
}

// Doubles at or beyond the rounding boundary above the largest float become
// infinities here: the plain conversion would be undefined for them.
float valfloat(val_t val) {
  if (val.t == 'i') return static_cast<float>(val.v.ival);
  if (val.t != 'd') return 0.0f;
  double d = val.v.dval;
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

float expres(eng_t *e, const char *argvs) { return valfloat(evaltext(e, argvs)); }

int16_t chkexpr(eng_t *e, const char *argvs) {
  val_t val = evaltext(e, argvs);
  return val.t == 'i' || val.t == 'd' ? -1 : 0;
}
