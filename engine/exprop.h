// SPDX-License-Identifier: MIT
// The binary operators on evaluated values.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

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

// The binary operators' strengths, 0 for a token that is none; every
// operator is left-associative. The end of input (0) is none.
inline constexpr struct strength_t {
  uint8_t s[256];
  constexpr strength_t() : s{} {
    s[int{','}] = 1;
    s[int{'-'}] = s[int{'+'}] = 2;
    s[int{'*'}] = s[int{'/'}] = s[int{'%'}] = 3;
    s[int{'^'}] = 4;
  }
} strength;
inline int opstrength(int16_t t) { return strength.s[static_cast<uint8_t>(t)]; }

// On the value's eight bytes: the low four of a 64-bit negation are the
// 32-bit one, and a double's negation flips its sign bit, NaN's too.
inline val_t negate(val_t val) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t b;
    std::memcpy(&b, &val.v, sizeof b);
    b = val.t == 'i' ? 0 - b : b ^ uint64_t{1} << 63;
    std::memcpy(&val.v, &b, sizeof b);
  } else if (val.t == 'i') {
    val.v.ival = static_cast<int32_t>(0u - static_cast<uint32_t>(val.v.ival));
  } else {
    val.v.dval = -val.v.dval;
  }
  return val;
}
