// SPDX-License-Identifier: MIT
// The engine fuzzer's check against the reference evaluator: the same
// text from the same state, and the same value, type, error, span,
// variables and generator after it.
#pragma once
#include <cstddef>

#include "calvix.h"
#include "fuzzcheck.h"
#include "refeval.h"

// The state to start the reference from: taken before the engine runs.
inline refstate refbefore(const eng_t *e) { return refof(e); }

// After the engine's evaluation of text gave res, leaving e: the
// reference's answer from s must be the same.
inline void refcheck(refstate s, const eng_t *e, const char *text, size_t len, const calvix_result &res) {
  val_t v;
  v.t = res.type == CALVIX_INT ? 'i' : res.type == CALVIX_DOUBLE ? 'd' : 0;
  if (v.t == 'd') v.v.dval = res.dval;
  else v.v.ival = res.type == CALVIX_INT ? res.ival : res.error;
  refresult x = refeval(s, text, len);
  std::string d = refdiff({v, res.offset, res.length}, e, x, s);
  FUZZCHECK(d.empty(), "%s", d.c_str());
}
