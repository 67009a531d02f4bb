// SPDX-License-Identifier: MIT
#include "exprerr.h"

#include <cmath>

#include "expreng.h"

static const char *const msgtext[ERR_LAST + 1] = {
    nullptr,
    "unknown function name",
    "right parenthesis expected",
    "left parenthesis after func name expected",
    "right parenthesis after func name expected",
    "syntax error",
    "int division by zero",
    "division by zero",
    "int modulo by zero",
    "modulo by zero",
    "power of non positive int number",
    "power of non positive number",
    "end of input expected",
    "too many variables",
    "memory overflow",
    "buffer overflow",
    "unknown variable",
    "function failed",
};

void exprerror(eng_t *e, int16_t msg) {
  e->err = msg;
  exprlongjmp(e->buf);
}

const char *exprerrmsg(int16_t msg) {
  if (msg < 0 || msg > ERR_LAST) return "unknown error";
  return msgtext[msg];
}

// The low 32 bits of trunc(d), read as two's complement. Inside the int32
// range that is the plain conversion; beyond it fmod by 2^32 is exact for
// every finite double, so huge values wrap as the 64-bit route would and
// keep wrapping past 2^63 instead of overflowing.
static int32_t dbltoint(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

val_t intfunc(val_t val) {
  if (val.t == 'i') return val;
  return mkint(dbltoint(val.v.dval));
}

val_t dblfunc(val_t val) {
  if (val.t == 'd') return val;
  return mkdbl(static_cast<double>(val.v.ival));
}
