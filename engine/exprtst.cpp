#include "exprtst.h"

#include <cmath>

#include "calvix.h"
#include "expreval.h"
#include "matfun.h"

static const unsigned char *p;

static int16_t get() { return *p++; }

// A null text is taken as the empty text rather than dereferenced.
static val_t evaltext(const char *argvs) {
  p = reinterpret_cast<const unsigned char *>(argvs ? argvs : "");
  return expreval(get);
}

// Doubles at or beyond the rounding boundary above the largest float become
// infinities here: the plain conversion would be undefined for them.
static float tofloat(double d) {
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

float expres(const char *argvs) {
  val_t val = evaltext(argvs);
  if (val.t == 'i') return static_cast<float>(val.v.ival);
  if (val.t == 'd') return tofloat(val.v.dval);
  return 0.0f;
}

int16_t chkexpr(const char *argvs) {
  val_t val = evaltext(argvs);
  return val.t == 'i' || val.t == 'd' ? -1 : 0;
}

#define CALVIX_EXPORT extern "C" __attribute__((visibility("default")))

CALVIX_EXPORT float CALVIX_API EXPRES(const char *text) { return expres(text); }
CALVIX_EXPORT short CALVIX_API CHKEXPR(const char *text) { return chkexpr(text); }
CALVIX_EXPORT unsigned short CALVIX_API MATSTRLEN(const char *text) { return MatStrlen(text); }
