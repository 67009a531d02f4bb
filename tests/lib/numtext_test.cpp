// SPDX-License-Identifier: MIT
// The portable number-text path (fast_float reading, fmt's shortest digits
// writing), which builds without floating-point from_chars/to_chars use,
// held equal to the C++ library's own conversions bit for bit: the same
// text, the same value, the same end and the same range report.
#define NUMTEXT_PORTABLE
#include "numtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Converts the same values and texts by the standard library and by the numport functions and
// requires equal results, first for chosen edge cases and then for a large pseudo-random set. Four
// small writers turn a number into a string, samewrite() compares them in pairs, and sameread()
// compares two parses of one text. The generators have fixed seeds.
template <class T>
std::string stdsci(T v) {
  char b[numtextmax];
  // to_chars writes no terminating null, so the string is built from the range up to the end
  // pointer it returns.
  return {b, std::to_chars(b, b + sizeof b, v, std::chars_format::scientific).ptr};
}
template <class T>
std::string stdshort(T v) {
  char b[numtextmax];
  return {b, std::to_chars(b, b + sizeof b, v).ptr};
}
template <class T>
std::string portsci(T v) {
  char b[numtextmax];
  return {b, numport::writesci(b, v)};
}
template <class T>
std::string portshort(T v) {
  char b[numtextmax];
  return {b, numport::writeshort(b, v)};
}

// Comparing texts also tells -0 from 0. A failed ASSERT leaves only this function, so the calling
// loop goes on with the next value.
template <class T>
void samewrite(T v) {
  ASSERT_EQ(portsci(v), stdsci(v));
  ASSERT_EQ(portshort(v), stdshort(v));
}

// The end is compared as an offset, because accepting a prefix is part of the result: "12x" ends
// at 2.
template <class T>
void sameread(const std::string &s) {
  T a = 7, b = 7;
  auto ra = std::from_chars(s.data(), s.data() + s.size(), a, std::chars_format::general);
  auto rb = numport::read(s.data(), s.data() + s.size(), b);
  ASSERT_EQ(rb.ptr - s.data(), ra.ptr - s.data()) << s;
  ASSERT_EQ(static_cast<int>(rb.ec), static_cast<int>(ra.ec)) << s;
  // The value is compared only after a successful read. memcmp is used because NaN never equals
  // itself and -0.0 == 0.0 would hide a lost sign.
  if (ra.ec == std::errc()) {
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << s;
  }
}

}  // namespace

TEST(NumText, WritesEdgeValues) {
  const double ds[] = {0.0, -0.0, 1.0, 0.1, 1e22, 1e21, 1e23, 123456789012345680.0, 5e-324, 1.7976931348623157e308,
                       0.001, 0.0001, 1e15, 1e16, 2.0 / 3, -1.5e-5, HUGE_VAL, -HUGE_VAL, NAN, -NAN, 34359738368.0};
  for (double d : ds) samewrite(d);
  const float fs[] = {0.0f, -0.0f, 3.1415927f, 16777216.0f, 16777217.0f, 1e38f, 3.4028235e38f, 1e-45f, 0.1f, 34359738368.0f};
  for (float f : fs) samewrite(f);
}

// Raw bit patterns reach subnormals, infinities and NaNs, but seldom everyday numbers, so
// quotients and thousandths are added. The 1 + keeps the divisor in 1 to 1000.
TEST(NumText, WritesRandomBitPatterns) {
  std::mt19937_64 g(20261225);
  for (int i = 0; i < 300000; ++i) {
    uint64_t u = g();
    double d;
    std::memcpy(&d, &u, sizeof d);
    samewrite(d);
    uint32_t w = static_cast<uint32_t>(u >> 7);
    float f;
    std::memcpy(&f, &w, sizeof f);
    samewrite(f);
    samewrite(static_cast<double>(u % 1000000) / static_cast<double>(1 + g() % 1000));
    samewrite(static_cast<float>(u % 1000000) * 1e-3f);
  }
}

// Some texts are valid only in part: "1e+" must end after the 1 and "infin" after inf, while "+1"
// matches nothing.
TEST(NumText, ReadsEdgeTexts) {
  const char *ts[] = {"1e400", "1e-400", "0e999", "0.000e-999", "4.9e-324", "2e-324", "3e-324", "2.4703282292062328e-324",
                      "1e-46", "1.4e-45", "0.7e-45", "inf", "-inf", "INF", "nan", "-nan", "infinity", "infin",
                      "nan(abc)", "nan(", "-0", "1e", "1e+", "1e-", ".", ".5", "5.", "-", "+1", "", "e5",
                      "00000000000000000000000000000000001", "1e308", "1.8e308", "-1.8e308", "3.5e38", "3.4028235e38",
                      "3.40282357e38", "123456789012345678901234567890", "0.1234567890123456789012345678901234567890"};
  for (const char *t : ts) {
    sameread<double>(t);
    sameread<float>(t);
  }
}

TEST(NumText, ReadsRandomTexts) {
  std::mt19937_64 g(7);
  const char alpha[] = "0123456789.eE-+infa(x)";
  for (int i = 0; i < 300000; ++i) {
    std::string s;
    for (int k = 1 + static_cast<int>(g() % 30); k > 0; --k)
      s += g() % 4 ? static_cast<char>('0' + g() % 10) : alpha[g() % (sizeof alpha - 1)];
    sameread<double>(s);
    sameread<float>(s);
    char e[64];
    // Exponents run from -400 to 399, past both ends of the double range. The order in which the
    // arguments draw from g is unspecified, so another compiler may test different texts.
    std::snprintf(e, sizeof e, "%llu.%llue%d", static_cast<unsigned long long>(g() % 100000),
                  static_cast<unsigned long long>(g() % 1000), static_cast<int>(g() % 800) - 400);
    sameread<double>(e);
    sameread<float>(e);
  }
}
