// SPDX-License-Identifier: MIT
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "evalcase.h"
#include "exprscan.h"

// A literal's text as the scanner reads it, one token, and its value.
static val_t scanone(const std::string &text, int16_t *tok) {
  eng_t *e = sharedeng();
  scaninit(e, text.data(), text.data() + text.size());
  *tok = scan(e);
  EXPECT_EQ(scan(e), 0) << text;
  return scanlit(e);
}

// What the text must give: from_chars of its longest well-formed leading
// number, 0.0 when there is none; integers up to 180 stay integers.
static val_t reference(const std::string &text) {
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  EXPECT_TRUE(r.ec == std::errc() || r.ec == std::errc::invalid_argument) << text;
  if (r.ec != std::errc()) v = 0.0;
  bool digits = text.find_first_not_of("0123456789") == std::string::npos;
  if (digits && v <= 180) return mkint(static_cast<int32_t>(v));
  return mkdbl(v);
}

static bool samebits(val_t a, val_t b) {
  if (a.t != b.t) return false;
  if (a.t == 'i') return a.v.ival == b.v.ival;
  return std::memcmp(&a.v.dval, &b.v.dval, sizeof(double)) == 0;
}

// Random literals of every shape the scanner takes: up to 40 digits before
// and after the point, an exponent of up to 250 either way or a bare
// exponent letter, leading zeros. Every double must be bit for bit the one
// from_chars gives: the quick conversion rounds once only where that is
// exact, and the rest goes to from_chars.
TEST(Literals, SixHundredThousandRandomTextsAsFromChars) {
  std::mt19937_64 rnd(20261222);
  auto digits = [&](int most) {
    std::string s;
    int n = static_cast<int>(rnd() % (most + 1));
    for (int i = 0; i < n; i++) s += static_cast<char>('0' + rnd() % 10);
    return s;
  };
  int bad = 0;
  for (int i = 0; i < 600000 && bad < 10; i++) {
    int shape = static_cast<int>(rnd() % 8);
    std::string t = digits(shape < 4 ? 8 : shape < 6 ? 17 : 40);
    if (rnd() % 3) t += "." + digits(shape < 4 ? 8 : 20);
    if (t.empty()) t = "0";
    if (rnd() % 4 == 0) {
      t += rnd() % 2 ? "e" : "E";
      if (rnd() % 2) t += "-";
      t += std::to_string(rnd() % (rnd() % 4 ? 23 : 251)).substr(0, rnd() % 4 ? 3 : 0);
    }
    int16_t tok;
    val_t got = scanone(t, &tok), want = reference(t);
    bool isint = t.find_first_not_of("0123456789") == std::string::npos;
    EXPECT_EQ(tok, isint ? 'i' : 'd') << t;
    if (!samebits(got, want)) {
      bad++;
      ADD_FAILURE() << t << ": got " << show(got) << ", from_chars " << show(want);
    }
  }
}

// Beyond the double range: infinity above, zero below.
TEST(Literals, OutOfRange) {
  struct {
    const char *text;
    double want;
  } cases[] = {
      {"1e400", HUGE_VAL},     {"1e-400", 0.0},  {"0.0000001e-330", 0.0}, {"123456789e305", HUGE_VAL},
      {"1e99999999", HUGE_VAL}, {"0e99999", 0.0}, {".e999", 0.0},
  };
  for (auto &c : cases) {
    int16_t tok;
    EXPECT_TRUE(samebits(scanone(c.text, &tok), mkdbl(c.want))) << c.text;
  }
}
