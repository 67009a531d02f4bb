// The engine's text-in, value-out entry points: a zero-terminated text in,
// a float or a validity flag out, evaluated in engine e.
#pragma once
#include <cstdint>

#include "expreng.h"
#include "exprerr.h"

// Evaluate a zero-terminated text; a null text is the empty text.
val_t evaltext(eng_t *e, const char *argvs);

// The text's value as the nearest float; 0.0 when the evaluation fails.
// Doubles beyond the float range give an infinity of their sign.
float expres(eng_t *e, const char *argvs);

// -1 when the text is a valid numeric expression, 0 otherwise. Evaluates
// the text in full, effects included.
int16_t chkexpr(eng_t *e, const char *argvs);

// What expres answers for an evaluated value: the nearest float, an
// infinity of its sign at and beyond the float range, 0.0 for a failure.
float valfloat(val_t val);
