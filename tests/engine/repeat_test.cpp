// SPDX-License-Identifier: MIT
// What an evaluation tells about repeating it: whether it wrote anything a
// later evaluation reads (a variable's value, a new name, the generator's
// state). A caller that evaluates a text twice in a row runs the second
// only when the first wrote, so a write this misses would lose an effect.
#include "evalcase.h"
#include "exprtst.h"

namespace {

bool wrote() { return sharedeng()->wrote; }

struct wcase {
  const char *text;
  bool wrote;
};

// In order: each case sees the table the ones before it left.
void runwrites(std::initializer_list<wcase> cases) {
  for (const wcase &c : cases) {
    ev(c.text);
    EXPECT_EQ(wrote(), c.wrote) << "text: " << c.text;
  }
}

}  // namespace

TEST(Repeat, WhatAnEvaluationWrites) {
  runwrites({
      {"1+2", false},
      {"2*pi*sin(0.5)+sqrt(16)/4", false},
      {"(1+2", false},
      {"1/0", false},
      {"", false},
      {"y", true},  // a name read for the first time is made
      {"y", false},
      {"y = 3", true},
      {"y = y", true},  // the same value, still a write
      {"y * 2", false},
      {"-(y = 1)", true},
      {"rnd(10)", true},
      {"2*rand(1)", true},
      {"y = 2, 1/0", true},  // written before the failure
      {"1/0, z = 2", false},
      {"len(abc)", true},  // the argument's name is read as a name
      {"len(abc)", false},
      {"cat(a, b)", true},  // the result names a variable: "ab"
      {"cat(a, b) + len(ucase(q))", true},
      {"cat(a, b) + len(ucase(q))", false},
  });
}

// A name that cannot be made changes nothing, however it fails.
TEST(Repeat, AFailedNameWritesNothing) {
  size_t keep = varheap;
  varheap = 0;
  runwrites({{"bb + 1", false}});
  varheap = keep;
  runwrites({{"a=1, b=2, c=3, d=4, f=5, g=6", true}, {"h", false}, {"a + h", false}, {"a = 2, h", true}});
}

// The second evaluation of a pair runs when the first wrote and gives its
// own value and effects; one that wrote nothing gives the first's value.
TEST(Repeat, EvaluatingAgain) {
  struct {
    const char *text;
    want first, again;
  } cases[] = {
      {"k = k + 1", I(1), I(2)},
      {"t = 1 - t, 1 % t", I(0), E(8)},  // valid the first time only
      {"rnd(32767)", D(41), D(18467)},
      {"sqrt(16)/4", D(1), D(1)},
      {"(1", E(2), E(2)},
  };
  eng_t *e = sharedeng();
  for (auto &c : cases) {
    const char *end = c.text + std::strlen(c.text);
    val_t first = expreval(e, c.text, end);
    EXPECT_TRUE(same(first, c.first)) << "text: " << c.text;
    EXPECT_TRUE(same(evalagain(e, c.text, end, first), c.again)) << "text: " << c.text;
  }
  runcases({{"k", I(2)}, {"t", I(0)}});
}
