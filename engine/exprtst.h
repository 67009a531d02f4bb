// SPDX-License-Identifier: MIT
// The engine's text-in, value-out entry points: a zero-terminated text in,
// a float or a validity flag out, evaluated in engine e.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "expreng.h"
#include "exprerr.h"
#include "expreval.h"

// Evaluate a zero-terminated text; a null text is the empty text.
inline val_t evaltext(eng_t *e, const char *argvs) {
  const char *s = argvs ? argvs : "";
  return expreval(e, s, s + std::strlen(s));
}

// What expres answers for an evaluated value: the nearest float, an
// infinity of its sign at and beyond the float range, 0.0 for a failure.
// Doubles at or beyond the rounding boundary above the largest float become
// infinities here: the plain conversion would be undefined for them.
inline float valfloat(val_t val) {
  if (val.t == 'i') return static_cast<float>(val.v.ival);
  if (val.t != 'd') return 0.0f;
  double d = val.v.dval;
  if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

// The text's value as the nearest float; 0.0 when the evaluation fails.
// Doubles beyond the float range give an infinity of their sign.
inline float expres(eng_t *e, const char *argvs) { return valfloat(evaltext(e, argvs)); }

// What chkexpr answers for an evaluated value: -1 for a value, 0 for a
// failure.
inline int16_t valcheck(val_t val) { return val.t == 'i' || val.t == 'd' ? -1 : 0; }

// The value of the text from s to end evaluated once more, right after
// evaluation first of the same text in e. When that evaluation changed
// nothing a later one reads (e->wrote clear), this one would start from
// the same engine and give first again, so it is not run; else it is, with
// its effects.
inline val_t evalagain(eng_t *e, const char *s, const char *end, val_t first) {
  return e->wrote ? expreval(e, s, end) : first;
}

// -1 when the text is a valid numeric expression, 0 otherwise. Evaluates
// the text in full, effects included.
inline int16_t chkexpr(eng_t *e, const char *argvs) { return valcheck(evaltext(e, argvs)); }
