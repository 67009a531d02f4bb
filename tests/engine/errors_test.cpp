// SPDX-License-Identifier: MIT
#include <cfloat>
#include <climits>
#include <cmath>

#include "evalcase.h"

// Message n is expected at texts[n - 1], so the order of the list is the numbering that callers
// see. 0 means no error and gives a null pointer, while a number outside 1 to 17 gives a fixed
// text.
TEST(Errors, MessageTexts) {
  const char *texts[] = {
      "unknown function name",
      "right parenthesis expected",
      "left parenthesis after func name expected",
      "right parenthesis after func name expected",
      "syntax error",
      "int division by zero",
      "division by zero",
      "int modulo by zero",
      "modulo by zero",
      "power of non positive int number",
      "power of non positive number",
      "end of input expected",
      "too many variables",
      "memory overflow",
      "buffer overflow",
      "unknown variable",
      "function failed",
  };
  EXPECT_EQ(exprerrmsg(0), nullptr);
  for (int n = 1; n <= 17; n++) EXPECT_STREQ(exprerrmsg(static_cast<int16_t>(n)), texts[n - 1]) << n;
  for (int n : {-32768, -1, 18, 19, 32767}) EXPECT_STREQ(exprerrmsg(static_cast<int16_t>(n)), "unknown error") << n;
}

TEST(Errors, FailedEvaluationCarriesTheNumber) {
  // An empty text is a syntax error; tag 0 marks the failure and ival holds its number.
  val_t r = ev("");
  EXPECT_EQ(r.t, 0);
  EXPECT_EQ(r.v.ival, 5);
}

// The fraction is dropped toward zero, then the low 32 bits are kept: 4294967297.9 becomes 2^32 +
// 1 and gives 1, and -2147483649 wraps round to 2147483647.
TEST(Conversions, IntfuncTruncatesAndWraps) {
  struct {
    double d;
    int32_t i;
  } cases[] = {
      {7.9, 7},
      {-7.9, -7},
      {2.7, 2},
      {-2.7, -2},
      {-0.5, 0},
      {2147483647.0, 2147483647},
      {-2147483648.0, INT_MIN},
      {2147483648.0, INT_MIN},
      {4294967296.0, 0},
      {4294967297.9, 1},
      {-2147483649.0, 2147483647},
      {-3000000000.0, 1294967296},
      {1e10, 1410065408},
      {4503599627370501.0, 5},      // 2^52 + 5: beyond 32 bits, below 2^63
      {9223372036854775808.0, 0},   // 2^63: wraps like every other multiple of 2^32
      {-9223372036854775808.0, 0},
      {1e300, 0},
      {DBL_MAX, 0},
      {HUGE_VAL, 0},  // chosen: infinities and NaN give 0
      {-HUGE_VAL, 0},
      {NAN, 0},
  };
  for (auto c : cases) {
    val_t r = intfunc(mkdbl(c.d));
    EXPECT_EQ(r.t, 'i');
    EXPECT_EQ(r.v.ival, c.i) << c.d;
  }
  // An int passes through with its tag and value unchanged.
  val_t seven = intfunc(mkint(7));
  EXPECT_EQ(seven.t, 'i');
  EXPECT_EQ(seven.v.ival, 7);
}

TEST(Conversions, DblfuncIsExact) {
  val_t r = dblfunc(mkint(INT_MIN));
  EXPECT_EQ(r.t, 'd');
  EXPECT_EQ(r.v.dval, -2147483648.0);
  r = dblfunc(mkdbl(-0.0));
  EXPECT_EQ(r.t, 'd');
  // -0.0 == 0.0 is true, so only the sign bit can show that the zero kept its sign.
  EXPECT_TRUE(std::signbit(r.v.dval));
}
