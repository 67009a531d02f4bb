// SPDX-License-Identifier: MIT
// The evaluation driver and the grammar: one pass over the text, evaluating
// while it parses, with no tree. Side effects happen in reading order.
#pragma once
#include "expreng.h"
#include "exprerr.h"
#include "exprscan.h"

// Evaluate in e the whole text of the bytes from text to end (none of them
// zero). The result has tag 'i' or 'd', or tag 0 with the error number in
// ival when the evaluation failed; scanspan then tells where it stopped.
val_t expreval(eng_t *e, const char *text, const char *end);
