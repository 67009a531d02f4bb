// SPDX-License-Identifier: MIT
#include <cfloat>

#include "evalcase.h"

TEST(Operators, IntegerArithmetic) {
  runcases({
      {"7 / 2", I(3)},
      {"-7 / 2", I(-3)},
      {"7 % -3", I(1)},
      {"-7 % 3", I(-1)},
      {"2^30", I(1073741824)},
      {"2^30 * 2", I(-2147483648.0)},
      {"2^30 * 4", I(0)},
      {"2^30 + 2^30", I(-2147483648.0)},
      {"(2^30 * 2) - 1", I(2147483647)},
      {"(2^30 * 2) / -1", I(-2147483648.0)},
      {"(2^30 * 2) % -1", I(0)},
      {"-(2^30*2) - 1", I(2147483647)},
      {"100/3", I(33)},
      {"200/3", D(200.0 / 3)},
  });
}

TEST(Operators, Powers) {
  runcases({
      {"7^11", I(1977326743)},
      {"2^31", D(2147483648.0)},
      {"3^20", D(3486784401.0)},
      {"2^0", I(1)},
      {"5^1", I(5)},
      {"2^-1", I(0)},
      {"1^-1", I(0)},
      {"1^(150*150*150)", I(1)},
      {"1^(2^30*2 - 1)", I(1)},
      {"2^(100*100)", D(DBL_MAX)},
      {"2^0.5", D(std::pow(2.0, 0.5))},
      {"2.0^-1", D(0.5)},
      {"10^9*2", I(2000000000)},
      {"(2*10^9+1)", I(2000000001)},
      {"2000000001^1", D(2000000001.0)},  // a double literal base: a double power
  });
}

TEST(Operators, ErrorsOfEachKind) {
  runcases({
      {"7 / 0", E(6)},
      {"7 % 0", E(8)},
      {"7.0 / 0", E(7)},
      {"7 / 0.0", E(7)},
      {"7 / -0.0", E(7)},
      {"7.5 % 0", E(9)},
      {"0^2", E(10)},
      {"0^0", E(10)},
      {"-2^2", E(10)},
      {"0.0^2", E(11)},
      {"-8.0^3", E(11)},
      {"(1e400-1e400)^2", E(11)},
      {"1/(1e400-1e400)", E(7)},
  });
}

TEST(Operators, DoublesAndTheComma) {
  runcases({
      {"7.5 % 2", D(1.5)},
      {"-7.5 % 2", D(-1.5)},
      {"2.5, 1", D(1)},
      {"(2.5, 7) / 2", D(3.5)},
      {"7 / 2.0", D(3.5)},
      {"1e-300 / 1e300", D(0)},
      {"1e300 * 1e300", D(HUGE_VAL)},  // double overflow is carried on as an infinity
      {"1e300*1e300 % 2", D(NAN)},
  });
}

// Which NaN comes out shows: the tool prints "nan" and "-nan". 0*1e400 is
// the processor's default NaN (sign set), its negation the same NaN with the
// sign clear; with NaN on both sides + - * keep the left one's.
TEST(Operators, NaNOnTheLeftWins) {
  const struct {
    const char *text;
    bool signbit;
  } cases[] = {
      {"0*1e400", true},
      {"-(0*1e400)", false},
      {"(0*1e400)+-(0*1e400)", true},
      {"-(0*1e400)+(0*1e400)", false},
      {"(0*1e400)--(0*1e400)", true},
      {"-(0*1e400)-(0*1e400)", false},
      {"(0*1e400)*-(0*1e400)", true},
      {"-(0*1e400)*(0*1e400)", false},
      {"x=-(0*1e400), y=0*1e400, y+x", true},
      {"x=-(0*1e400), y=0*1e400, x*y", false},
      {"1+-(0*1e400)", false},
      {"-(0*1e400)*1.5", false},
      {"(0*1e400),-(0*1e400)", false},
  };
  for (const auto &c : cases) {
    val_t v = ev(c.text);
    ASSERT_EQ(v.t, 'd') << c.text;
    EXPECT_TRUE(std::isnan(v.v.dval)) << c.text;
    EXPECT_EQ(std::signbit(v.v.dval), c.signbit) << c.text;
  }
}
