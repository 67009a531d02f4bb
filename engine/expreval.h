// The evaluation driver and the grammar: one pass over the text, evaluating
// while it parses, with no tree. Side effects happen in reading order.
#pragma once
#include "exprerr.h"
#include "exprscan.h"

// Evaluate one whole text read from get. The result has tag 'i' or 'd', or
// tag 0 with the error number in ival when the evaluation failed.
val_t expreval(getfn get);

// Nesting of parentheses, signs and calls beyond this depth fails with error
// 15: the parser recurses once per level and must not exhaust the stack.
enum { EXPRDEPTH = 200 };
