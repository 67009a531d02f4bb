// SPDX-License-Identifier: MIT
// A small fixture for engine tests: evaluate a text on the process-wide
// engine through the library's one text driver, beside the reference
// evaluator from the same state, and compare the result with an expected
// one.
//
// The engine's variable table and random generator last for the process, as
// they do in the library; every TEST starts from them as they are at load,
// whether it runs alone or after others in the same process.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "calvix.h"
#include "expreval.h"
#include "exprvars.h"
#include "refeval.h"
#include "shared.h"
#include "../freshengine.h"

// A result of the library as the engine's value: tag 0 with the error.
inline val_t asval(const calvix_result &r) {
  if (r.type == CALVIX_INT) return mkint(r.ival);
  if (r.type == CALVIX_DOUBLE) return mkdbl(r.dval);
  val_t v;
  v.t = 0;
  v.v.ival = r.error;
  return v;
}

// The text's value, the reference evaluator's answer from the same state
// checked to be the same: value, span, variables and generator.
inline val_t ev(const std::string &text) {
  refstate s = refof(sharedeng());
  calvix_result r;
  calvix_evaln(nullptr, text.data(), text.size(), &r);
  refresult x = refeval(s, text.data(), text.size());
  EXPECT_EQ(refdiff({asval(r), r.offset, r.length}, sharedeng(), x, s), "") << "text: " << text;
  return asval(r);
}

// The process-wide engine's table, as the tests look at it.
inline int16_t varcount() { return varcount(sharedeng()); }
inline const char *varname(int16_t v) { return varname(sharedeng(), v); }
inline val_t varget(int16_t v) { return varget(sharedeng(), v); }
// The slot of the variable called name, or -1. A test finds a name by it,
// not by the place the name happens to take in the table.
inline int16_t slotof(const std::string &name) { return varfind(sharedeng(), name.c_str()); }
// The bytes of the name heap that new names may use; a test lowers it to
// make an allocation fail, and puts it back.
inline size_t &varheap = sharedeng()->heapsize;

// An expected result: an integer, a double (compared exactly, NaN to NaN,
// -0.0 apart from 0.0), or an error number.
struct want {
  char t;  // 'i', 'd' or 'e'
  double v;
};
inline want I(double v) { return {'i', v}; }
inline want D(double v) { return {'d', v}; }
inline want E(int n) { return {'e', static_cast<double>(n)}; }

inline std::string show(val_t r) {
  if (r.t == 'i') return "integer " + std::to_string(r.v.ival);
  if (r.t == 'd') {
    char b[64];
    std::snprintf(b, sizeof b, "double %.17g", r.v.dval);
    return b;
  }
  return "error " + std::to_string(r.v.ival);
}

inline ::testing::AssertionResult same(val_t r, want w) {
  bool ok;
  if (w.t == 'e') ok = r.t == 0 && r.v.ival == static_cast<int>(w.v);
  else if (w.t == 'i') ok = r.t == 'i' && r.v.ival == static_cast<int32_t>(w.v);
  else if (std::isnan(w.v)) ok = r.t == 'd' && std::isnan(r.v.dval);
  else ok = r.t == 'd' && r.v.dval == w.v && std::signbit(r.v.dval) == std::signbit(w.v);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(r);
}

struct evcase {
  const char *text;
  want w;
};

// Evaluate each case in order (effects of one are seen by the next).
inline void runcases(std::initializer_list<evcase> cases) {
  for (const evcase &c : cases) EXPECT_TRUE(same(ev(c.text), c.w)) << "text: " << c.text;
}
