// SPDX-License-Identifier: MIT
#include <string>

#include "evalcase.h"
#include "exprvars.h"

// Runs texts at and just past the evaluator's length and nesting bounds, along with odd bytes and
// arithmetic whose result leaves the 32-bit range. Cases within a test share one variable table,
// so the closing count of 5 is the four constants plus the 127-character name. The 128-character
// name is refused with error 15 and takes no slot.
TEST(Limits, NamesAndNumbers) {
  std::string n127(127, 'n'), n128(128, 'n'), d126(126, '1'), d127(127, '1');
  runcases({
      {n127.c_str(), I(0)},
      {n128.c_str(), E(15)},
      {d127.c_str(), D(std::stod(d127))},
      {(d127 + ")").c_str(), E(15)},
      {(d126 + ")").c_str(), E(12)},
      {("(" + d126 + ")").c_str(), D(std::stod(d126))},
      {(std::string(125, '1') + "e-").c_str(), D(std::stod(std::string(125, '1')))},
      {(std::string(126, '1') + "e-").c_str(), E(15)},
  });
  EXPECT_EQ(varcount(), 5);
}

// Every parenthesis, sign and call is one level; one level more than the
// bound fails with error 15 instead of exhausting the stack.
TEST(Limits, NestingDepth) {
  auto nest = [](const std::string &open, int n, const std::string &mid, const std::string &close) {
    std::string s;
    for (int i = 0; i < n; i++) s += open;
    s += mid;
    for (int i = 0; i < n; i++) s += close;
    return s;
  };
  // EXPRDEPTH - 1 minus signs give -1 only if that number is odd, so these cases need an even
  // EXPRDEPTH.
  runcases({
      {nest("(", EXPRDEPTH - 1, "1", ")").c_str(), I(1)},
      {nest("(", EXPRDEPTH, "1", ")").c_str(), E(15)},
      {nest("-", EXPRDEPTH - 1, "1", "").c_str(), I(-1)},
      {nest("-", EXPRDEPTH, "1", "").c_str(), E(15)},
      {nest("abs(", EXPRDEPTH - 1, "1", ")").c_str(), I(1)},
      {nest("abs(", EXPRDEPTH, "1", ")").c_str(), E(15)},
      {nest("ucase(", EXPRDEPTH - 1, "pi", ")").c_str(), D(3.141592653589793)},
      {nest("ucase(", EXPRDEPTH, "pi", ")").c_str(), E(15)},
      {nest("(", 1000000, "1", ")").c_str(), E(15)},
      {nest("-", 1000000, "1", "").c_str(), E(15)},
      {nest("sin(", 1000000, "1", ")").c_str(), E(15)},
      {nest("ucase(", 1000000, "x", ")").c_str(), E(15)},
  });
}

TEST(Limits, CrashedBefore) {
  // 2^30*2 wraps to -2147483648, whose quotient by -1 does not fit in 32 bits; the wrapped value
  // is expected, and 0 for the remainder.
  runcases({
      {"", E(5)},
      {" ", E(5)},
      {"\x01", E(5)},
      {"\xff", E(5)},
      {"1\x01", E(12)},
      {"(2^30*2) / -1", I(-2147483648.0)},
      {"(2^30*2) % -1", I(0)},
      {"int(1e300)", I(0)},
      {"2^(2^30*2-1)", D(DBL_MAX)},
  });
}
