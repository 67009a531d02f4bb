// SPDX-License-Identifier: MIT
// The binary operators on evaluated values.
#pragma once
#include <cstdint>

#include "expreng.h"
#include "exprerr.h"

// lval op rval for op one of , + - * / % ^. A double on either side makes
// both doubles; integer arithmetic wraps modulo 2^32; ',' gives rval.
// Raises errors 6 to 11 (a zero divisor, a power of a base not above 0).
val_t binop(eng_t *e, int16_t op, val_t lval, val_t rval);

// Whether x + y, x - y and x * y are x itself: when x is NaN they give x's
// NaN, whatever y is, as the processor's own instructions give it with x
// the first operand. The compiler may swap the operands of + and *, which
// would let a NaN y win, so the rule is applied before the arithmetic.
inline bool nanleft(double x) { return x != x; }

// binop for the operators that cannot fail (, + - *), in line: the parser
// applies one for about every other token. The rest go to binop. As there,
// a double on either side makes both doubles, the comma's result too.
[[gnu::always_inline]] inline val_t binopquick(eng_t *e, int16_t op, val_t lval, val_t rval) {
  if (op != '+' && op != '-' && op != '*' && op != ',') return binop(e, op, lval, rval);
  if (lval.t == 'i' && rval.t == 'i') {
    uint32_t x = static_cast<uint32_t>(lval.v.ival), y = static_cast<uint32_t>(rval.v.ival);
    uint32_t r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : y;
    return mkint(static_cast<int32_t>(r));
  }
  double x = lval.t == 'd' ? lval.v.dval : static_cast<double>(lval.v.ival);
  double y = rval.t == 'd' ? rval.v.dval : static_cast<double>(rval.v.ival);
  if (op == ',') return mkdbl(y);
  if (nanleft(x)) return mkdbl(x);
  return mkdbl(op == '+' ? x + y : op == '-' ? x - y : x * y);
}
