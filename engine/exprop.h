// The binary operators on evaluated values.
#pragma once
#include <cstdint>

#include "expreng.h"
#include "exprerr.h"

// lval op rval for op one of , + - * / % ^. A double on either side makes
// both doubles; integer arithmetic wraps modulo 2^32; ',' gives rval.
// Raises errors 6 to 11 (a zero divisor, a power of a base not above 0).
val_t binop(eng_t *e, int16_t op, val_t lval, val_t rval);
