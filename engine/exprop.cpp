// SPDX-License-Identifier: MIT
#include "exprop.h"

#include <cfloat>
#include <cmath>

#include "exprlim.h"

// Integer arithmetic wraps modulo 2^32, so it is done on unsigned values.
static inline int32_t wrap(uint32_t u) { return static_cast<int32_t>(u); }
static inline uint32_t uns(int32_t i) { return static_cast<uint32_t>(i); }

// Powers beyond the double range give the largest finite double.
static double powcalc(double x, double y) {
  double p = std::pow(x, y);
  return std::isinf(p) ? DBL_MAX : p;
}

// x to the power y by 32-bit multiplication. Squaring gives the same low 32
// bits as y repeated factors, and stays quick for 1^2000000000.
static int32_t ipow(int32_t x, int32_t y) {
  if (y < 0) return 0;
  uint32_t r = 1, b = uns(x);
  for (uint32_t e = uns(y); e; e >>= 1) {
    if (e & 1) r *= b;
    b *= b;
  }
  return wrap(r);
}

static val_t intop(eng_t *e, int16_t p, int32_t x, int32_t y) {
  switch (p) {
    case ',': return mkint(y);
    case '+': return mkint(wrap(uns(x) + uns(y)));
    case '-': return mkint(wrap(uns(x) - uns(y)));
    case '*': return mkint(wrap(uns(x) * uns(y)));
    case '/':
      if (y == 0) exprerror(e, ERR_IDIV0);
      if (y == -1) return mkint(wrap(0u - uns(x)));  // INT_MIN / -1 wraps, never traps
      return mkint(x / y);
    case '%':
      if (y == 0) exprerror(e, ERR_IMOD0);
      if (y == -1) return mkint(0);
      return mkint(x % y);
    case '^': {
      if (x <= 0) exprerror(e, ERR_IPOW);
      double pw = powcalc(x, y);
      if (std::fabs(pw) > IPOWMAX) return mkdbl(pw);
      return mkint(ipow(x, y));
    }
  }
  return mkint(x);
}

// A divisor counts as zero when it is neither below nor above 0.0: both
// zeros and NaN.
static val_t dblop(eng_t *e, int16_t p, double x, double y) {
  if (nanleft(x) && (p == '+' || p == '-' || p == '*')) return mkdbl(x);
  switch (p) {
    case ',': return mkdbl(y);
    case '+': return mkdbl(x + y);
    case '-': return mkdbl(x - y);
    case '*': return mkdbl(x * y);
    case '/':
      if (!(y < 0.0 || y > 0.0)) exprerror(e, ERR_DIV0);
      return mkdbl(x / y);
    case '%':
      if (!(y < 0.0 || y > 0.0)) exprerror(e, ERR_MOD0);
      return mkdbl(std::fmod(x, y));
    case '^':
      if (!(x > 0.0)) exprerror(e, ERR_POW);
      return mkdbl(powcalc(x, y));
  }
  return mkdbl(x);
}

// Operands here are integers or doubles, never a failure.
val_t binop(eng_t *e, int16_t op, val_t lval, val_t rval) {
  if (lval.t == 'i' && rval.t == 'i') return intop(e, op, lval.v.ival, rval.v.ival);
  double x = lval.t == 'd' ? lval.v.dval : static_cast<double>(lval.v.ival);
  double y = rval.t == 'd' ? rval.v.dval : static_cast<double>(rval.v.ival);
  return dblop(e, op, x, y);
}
