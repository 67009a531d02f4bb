// SPDX-License-Identifier: MIT
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "evalcase.h"
#include "expreng.h"
#include "exprfunc.h"

// Doubles must match exactly, so the expected values follow the library's formulas: sqrt3 is
// exp(ln(x) / 3), which need not round to a whole number. In sin(1, 2) the comma yields its last
// value, 2. In the abs case with 2^30*2, the product wraps to the smallest int, whose negation and
// absolute value wrap to itself.
TEST(Functions, ResultsAndTypes) {
  runcases({
      {"sin(1)", D(0.8414709848078965)},
      {"cos(0)", D(1)},
      {"tan(1)", D(std::tan(1.0))},
      {"ctg(1)", D(1.0 / std::tan(1.0))},
      {"ln(e)", D(1)},
      {"lg(100)", D(2)},
      {"log10(100)", D(2)},
      {"asin(1)", D(std::asin(1.0))},
      {"acos(1)", D(0)},
      {"atg(1)", D(std::atan(1.0))},
      {"atn(1)", D(std::atan(1.0))},
      {"sqrt(16)", D(4)},
      {"exp(0)", D(1)},
      {"exp(1)", D(std::exp(1.0))},
      {"abs(-5)", I(5)},
      {"abs(-2.5)", D(2.5)},
      {"abs(-0.0)", D(-0.0)},
      {"abs(-(2^30*2))", I(-2147483648.0)},
      {"sqrt3(8)", D(std::exp(std::log(8.0) / 3.0))},
      {"sqrt3(27)", D(std::exp(std::log(27.0) / 3.0))},
      {"int(2.7)", I(2)},
      {"int(-2.7)", I(-2)},
      {"fix(-2.7)", I(-2)},
      {"int(7)", I(7)},
      {"double(3)", D(3)},
      {"double(2.5)", D(2.5)},
      {"sin(1, 2)", D(std::sin(2.0))},
      {"sin(x = 1) + x", D(0.8414709848078965 + 1)},
  });
  EXPECT_NEAR(ev("ctg(1)").v.dval, 0.6420926159343306, 1e-15);
}

// An argument outside the domain gives a fixed value, not an error: logarithms the lowest double,
// roots and inverse functions 0. Subnormals count as zero here. For sin, 2147483647 is still
// computed, while 3000000000 gives 0.
TEST(Functions, SubstitutesOutsideTheDomain) {
  runcases({
      {"ln(0)", D(-DBL_MAX)},
      {"ln(-1)", D(-DBL_MAX)},
      {"lg(0)", D(-DBL_MAX)},
      {"log10(1e-310)", D(-DBL_MAX)},  // subnormal
      {"sqrt(-4)", D(0)},
      {"sqrt(1e-310)", D(0)},
      {"asin(2)", D(0)},
      {"acos(-1.5)", D(0)},
      {"sin(3000000000)", D(0)},
      {"cos(2147483648)", D(0)},
      {"tan(-2147483648)", D(0)},
      {"sin(2147483647)", D(std::sin(2147483647.0))},
      {"exp(1000)", D(DBL_MAX)},
      {"exp(-100000)", D(0)},
      {"exp(-11356.6)", D(0)},
      {"sqrt3(-8)", D(0)},
      {"sqrt3(0)", D(0)},
  });
}

// Chosen outcomes where a handler's own arithmetic leaves the double range:
// infinities and NaN are carried on as values; nothing traps.
TEST(Functions, InfinitiesAndNaN) {
  // 1e400 overflows to infinity, and subtracting it from itself gives NaN. ctg(3000000000) is
  // infinite because tan is 0 there and ctg divides by it.
  runcases({
      {"ctg(0)", D(HUGE_VAL)},
      {"ctg(-0.0)", D(-HUGE_VAL)},
      {"ctg(3000000000)", D(HUGE_VAL)},
      {"sqrt(1e400)", D(HUGE_VAL)},
      {"sin(1e400)", D(0)},
      {"sin(1e400-1e400)", D(NAN)},
      {"ln(1e400-1e400)", D(NAN)},
      {"int(1e400)", I(0)},
      {"exp(1e400)", D(DBL_MAX)},
      {"exp(-1e400)", D(0)},
      {"abs(-1e400)", D(HUGE_VAL)},
  });
}

// Names match whole and by case: sinx is a variable that reads as 0, and SIN is an unknown
// function.
TEST(Functions, CallSyntax) {
  runcases({
      {"sin(1", E(4)},
      {"sin 1", E(3)},
      {"sin + 1", E(3)},
      {"sin", E(3)},
      {"sin()", E(5)},
      {"sin(1))", E(12)},
      {"sinx", I(0)},
      {"SIN(1)", E(1)},
  });
}

TEST(Random, TheSequenceFromLoad) {
  // rnd and rand draw from one sequence. The result is draw / 32767 * argument, so an argument of
  // 32767 shows the draw itself.
  runcases({{"rnd(32767)", D(41)}, {"rnd(32767)", D(18467)}, {"rand(32767)", D(6334)}, {"rnd(32767)", D(26500)},
            {"rnd(32767)", D(19169)}, {"rnd(32767)", D(15724)}});
}

TEST(Random, ScalesWithoutSeeding) {
  // rand(0) gives 0 but still uses up 18467, so 6334 comes next.
  runcases({{"rnd(1)", D(41 / 32767.0)}, {"rand(0)", D(0)}, {"rnd(32767)", D(6334)}});
}

TEST(Random, AnUnclosedCallDrawsNothing) {
  // The draw happens once the call is closed: "rnd(1" leaves 41 for the next case, while
  // "rnd(32767) + (" has already used 18467 when it fails.
  runcases({{"rnd(1", E(4)}, {"rnd(32767)", D(41)}, {"rnd(32767) + (", E(5)}, {"rnd(32767)", D(6334)}});
}

TEST(Random, StaysWithinItsArgument) {
  for (int i = 0; i < 70000; i++) {
    val_t r = ev("rnd(6)");
    ASSERT_EQ(r.t, 'd');
    ASSERT_GE(r.v.dval, 0.0);
    ASSERT_LE(r.v.dval, 6.0);
  }
  EXPECT_TRUE(same(ev("rnd(1e308*10)"), D(HUGE_VAL)));
}

// A program calls a function's routine on doubles where evaluation calls
// its handler: the two give the same bits for every double, the edges of
// each rule among them; a function that touches the engine (the draws) or
// may give no double has none.
TEST(Functions, RoutineOnDoublesIsTheHandlers) {
  // The engine is built inside this buffer, which must outlive e.
  std::vector<unsigned char> mem(engsize(8));
  eng_t *e = engmake(mem.data(), 8);
  const double nan = std::nan(""), inf = HUGE_VAL;
  const double xs[] = {0.0,      -0.0,     nan,     -nan,     inf,    -inf,     1.0,      -1.0,     1.5,
                       -1.5,     0.5,      DBL_MIN, -DBL_MIN, 1e-310, -1e-310, DBL_MAX,  -DBL_MAX, 2147483648.0,
                       -2147483648.0, 2147483647.0, 710.0, -745.2, -11356.6, 3.141592653589793, 100.0, 27.0};
  int withroutine = 0;
  for (int16_t f = 0; f < NFUNCS; f++) {
    const func_t &row = functab[f];
    bool draw = std::strcmp(row.name, "rand") == 0 || std::strcmp(row.name, "rnd") == 0;
    bool toint = std::strcmp(row.name, "int") == 0 || std::strcmp(row.name, "fix") == 0;
    // int and fix return an integer, so they have no routine on doubles either.
    if (row.kind != 'f' || draw || toint) {
      EXPECT_EQ(row.dfn, nullptr) << row.name;
      continue;
    }
    // Must stop the test here, as the null pointer would be called below.
    ASSERT_NE(row.dfn, nullptr) << row.name;
    withroutine++;
    for (double x : xs) {
      val_t v = apply(e, f, mkdbl(x));
      double d = row.dfn(x);
      // Bits are compared because == would find NaN unequal to itself and 0.0 equal to -0.0.
      uint64_t a, b;
      std::memcpy(&a, &v.v.dval, sizeof a);
      std::memcpy(&b, &d, sizeof b);
      EXPECT_EQ(v.t, 'd') << row.name << "(" << x << ")";
      EXPECT_EQ(a, b) << row.name << "(" << x << ")";
    }
  }
  // Guards against rows being skipped unnoticed; a new function with a routine raises this count.
  EXPECT_EQ(withroutine, 16);
}
