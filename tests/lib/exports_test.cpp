// SPDX-License-Identifier: MIT
// The library as a client program sees it: the three exports, linked the
// ordinary way, with no host anywhere.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <clocale>
#include <cmath>
#include <string>

#include "calvix.h"

TEST(Exports, ValuesAndValidity) {
  struct {
    const char *text;
    float value;
    short valid;
  } cases[] = {
      {"1+2", 3.0f, -1},
      {"7/2", 3.0f, -1},
      {"7.5 % 2", 1.5f, -1},
      {"16777217", 16777216.0f, -1},   // nearest float
      {"2^24+1", 16777216.0f, -1},     // an integer rounds the same way
      {"(1", 0.0f, 0},
      {"", 0.0f, 0},
      {"   ", 0.0f, 0},
      {"1e39", HUGE_VALF, -1},          // beyond the float range: an infinity
      {"-1e39", -HUGE_VALF, -1},
      {"3.4028235677973366e38", HUGE_VALF, -1},   // the rounding boundary itself
      {"3.4028235677973362e38", 3.4028234663852886e38f, -1},  // just below it: the largest float
  };
  for (auto &c : cases) {
    EXPECT_EQ(EXPRES(c.text), c.value) << c.text;
    EXPECT_EQ(CHKEXPR(c.text), c.valid) << c.text;
  }
  EXPECT_TRUE(std::isnan(EXPRES("1e400-1e400")));
}

TEST(Exports, LengthCountsBytes) {
  EXPECT_EQ(MATSTRLEN(""), 0);
  EXPECT_EQ(MATSTRLEN("abc"), 3);
  EXPECT_EQ(MATSTRLEN("\x80\xff"), 2);
  std::string big(70000, 'x');
  EXPECT_EQ(MATSTRLEN(big.c_str()), 70000 - 65536);  // modulo 65536
}

// A null text is never read through: it counts as empty.
TEST(Exports, NullTextIsTheEmptyText) {
  EXPECT_EQ(EXPRES(nullptr), 0.0f);
  EXPECT_EQ(CHKEXPR(nullptr), 0);
  EXPECT_EQ(MATSTRLEN(nullptr), 0);
}

TEST(Exports, OneEngineForEveryCall) {
  EXPECT_EQ(EXPRES("n = 1"), 1.0f);
  EXPECT_EQ(EXPRES("n = n + 1"), 2.0f);
  EXPECT_EQ(CHKEXPR("n = n + 1"), -1);  // validity checks evaluate too
  EXPECT_EQ(EXPRES("n"), 3.0f);
  EXPECT_EQ(EXPRES("rnd(32767)"), 41.0f);
}

// A client's locale must not change what a literal means.
TEST(Exports, IndependentOfTheLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  EXPECT_EQ(EXPRES("1.5"), 1.5f);
  EXPECT_EQ(EXPRES("1,5"), 5.0f);  // still the comma operator
  EXPECT_EQ(EXPRES("2.5e-1 * 4"), 1.0f);
  EXPECT_EQ(EXPRES("sqrt(2.25)"), 1.5f);
  std::setlocale(LC_ALL, "C");
}

// The control's entry points sit beside the engine's, under the names of the
// export list, and loading the library starts no host. The engine-only
// library has the engine's and none of the control's.
TEST(Exports, TheNamesOfTheBuild) {
#ifdef CALVIX_HAS_CONTROL
  const bool control = true;
#else
  const bool control = false;
#endif
  struct {
    const char *name;
    bool there;
  } names[] = {
      {"EXPRES", true},     {"MATSTRLEN", true},     {"CHKEXPR", true},   {"calvix_eval", true},
      {"WEP", control},     {"CALVIXCTLPROC", control}, {"VBINITCC", control}, {"VBTERMCC", control},
  };
  for (auto &n : names)
    EXPECT_EQ(dlsym(RTLD_DEFAULT, n.name) != nullptr, n.there) << n.name;
}
