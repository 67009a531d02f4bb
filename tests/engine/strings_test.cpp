// SPDX-License-Identifier: MIT
#include <string>

#include "evalcase.h"
#include "exprvars.h"

// Checks the string functions, which work on the spelling of a name or literal, not its value.
// Except for len, a call's result is itself a name, and the call's value is that of the variable
// so named, made with 0 if absent. Cases run in order on one table of ten names, so later texts
// read what earlier ones set.
static const double PIV = 3.141592653589793;

TEST(Strings, Lengths) {
  runcases({
      {"len(abc)", I(3)},
      {"len(12.50)", I(5)},
      {"x = 9, len(x)", I(1)},
      {"len(cat(ab, cd))", I(4)},
      {"len(ltrim(abc, 2))", I(2)},
      {"len(sin)", I(3)},
      {"len(len)", I(3)},
  });
}

TEST(Strings, ResultsNameVariables) {
  runcases({
      {"lcase(PI)", D(PIV)},
      {"ucase(pi)", D(PIV)},
      {"ucase(ab)", I(0)},
      {"AB = 7", I(7)},
      {"ucase(ab)", I(7)},
      {"lcase(AB) = 3", E(12)},  // a call is no assignable name
      {"ucase(12)", I(0)},
  });
  EXPECT_GE(slotof("12"), 0);
}

TEST(Strings, TrimsAndRepeats) {
  // ltrim keeps the last characters and rtrim the first: with 2, abcdef becomes ef and ab, hence 1
  // and 2. string repeats the first character, so xyz gives xxx.
  runcases({
      {"ef = 1, ab = 2, xxx = 3", I(3)},
      {"ltrim(abcdef, 2)", I(1)},
      {"rtrim(abcdef, 2)", I(2)},
      {"string(xyz, 3)", I(3)},
  });
}

TEST(Strings, CountsAtTheirBounds) {
  // In ltrim a count of -1 or 10 leaves abc whole, while string refuses a negative one.
  runcases({
      {"abc = 5", I(5)},
      {"ltrim(abc, 10)", I(5)},
      {"ltrim(abc, -1)", I(5)},
      {"rtrim(abc, -(2^15))", I(5)},
      {"rtrim(abc, -32768)", E(4)},  // 32768 is a double literal
      {"ltrim(abc, 64)", I(5)},
      {"ltrim(abc, 65)", E(4)},
      {"string(abc, 65)", E(4)},
      {"string(abc, -1)", E(4)},
      {"ltrim(abc, 2.5)", E(4)},
      {"ltrim(abc, 1, 2)", I(0)},  // the count is 2: names "bc"
      {"bc = 8, ltrim(abc, 1, 2)", I(8)},
      {"ltrim(abc, 0)", I(0)},  // the empty name
      {"string(abc, 0) = 4", E(12)},
  });
  EXPECT_GE(slotof(""), 0);
  runcases({{"string(abc, 64)", I(0)}});
  EXPECT_GE(slotof(std::string(64, 'a')), 0);
}

TEST(Strings, NestedCallsKeepTheirOwnFirstArgument) {
  // The constants, abc, ABC, a, b and c make nine names, so cbc gets the last slot only because
  // the inner result bc is not made a variable.
  runcases({
      {"abc = 1, ABC = 2", I(2)},
      {"cat(a, cat(b, c))", I(1)},
      {"ucase(cat(a, cat(b, c)))", I(2)},
      {"cat(ltrim(abc, 1), ltrim(abc, 2))", I(0)},  // "cbc"
  });
  EXPECT_GE(slotof("cbc"), 0);
}

TEST(Strings, CallErrors) {
  runcases({
      {"ucase ab", E(3)},
      {"ucase(ab", E(4)},
      {"cat(ab cd)", E(4)},
      {"cat(ab, cd", E(4)},
      {"ucase(len(ab))", E(4)},
      {"ucase(\"ab\")", E(4)},
      {"len ab", E(3)},
      {"ucase(ucase ab)", E(3)},
      {"ltrim(ab, 1", E(4)},
      {"ltrim(ab 1)", E(4)},
  });
}

TEST(Strings, BufferLimits) {
  std::string a63(63, 'a'), a64(64, 'a'), b64(64, 'b'), b65(65, 'b');
  // The first argument may hold 63 characters and the joined name 127, so 63 + 64 fits.
  runcases({
      {("cat(" + a64 + ", x)").c_str(), E(15)},
      {("cat(" + a63 + ", " + b64 + ")").c_str(), I(0)},  // 127 characters: accepted
  });
  EXPECT_GE(slotof(a63 + b64), 0);
  int n = varcount();
  runcases({
      {("cat(" + a63 + ", " + b65 + ")").c_str(), E(15)},
      {("ltrim(" + a64 + ", 1)").c_str(), E(15)},
  });
  EXPECT_EQ(varcount(), n + 1);  // only the argument b65 was created
}

TEST(Strings, FillingTheTable) {
  // Each call makes two names, argument and result, so three calls fill the six slots left by the
  // constants.
  runcases({{"ucase(aa)", I(0)}, {"ucase(bb)", I(0)}, {"ucase(cc)", I(0)}, {"ucase(dd)", E(13)}, {"pi + 1", D(PIV + 1)}});
  EXPECT_EQ(varcount(), 10);
}
