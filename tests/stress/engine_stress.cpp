// SPDX-License-Identifier: MIT
// The engine at scale, through the library's text driver. Linear time is
// shown by counting work: a text of n bytes is read to its end (the result
// says where the evaluation stopped: at byte n for a value) or less when it
// fails early, the scanner reads each byte once, and no evaluation
// allocates, so the cost per byte is bounded and nothing builds up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calvix.h"
#include "countalloc.h"
#include "evalcase.h"

namespace {

constexpr size_t big = 10'000'000;
constexpr int deep = 1'000'000;

struct run {
  val_t v;
  size_t fetched;  // bytes up to the end of the token where it stopped
  long allocs;
};

run eval(const std::string &t) {
  calvix_result r;
  long a = alloccount();
  calvix_evaln(nullptr, t.data(), t.size(), &r);
  long n = alloccount() - a;
  return {asval(r), r.offset + r.length, n};
}

std::string repeat(const std::string &s, size_t bytes) {
  std::string r;
  r.reserve(bytes + s.size());
  while (r.size() + s.size() <= bytes) r += s;
  return r;
}

}  // namespace

// Ten-million-byte texts that evaluate, read once from end to end.
TEST(Stress, LongTextsAreReadOnce) {
  struct {
    std::string text;
    char t;
    double value;
  } cases[] = {
      {"0" + repeat("+1", big - 1), 'i', (big - 1) / 2},
      {repeat(" ", big - 1) + "7", 'i', 7},
      {repeat("1,", big - 1) + "2", 'i', 2},
      {repeat("x = x + 1, ", big - 2) + "x", 'i', static_cast<double>((big - 2) / 11)},
      {repeat("sin(0) + ", big - 1) + "1", 'd', 1},
      {repeat("len(abc) * 0 + ", big - 1) + "0", 'i', 0},
      {repeat("(1) * ", big - 1) + "1", 'i', 1},
  };
  for (const auto &c : cases) {
    ASSERT_GE(c.text.size(), big - 20);
    run r = eval(c.text);
    EXPECT_EQ(r.fetched, c.text.size()) << c.text.substr(0, 20);
    EXPECT_EQ(r.allocs, 0) << c.text.substr(0, 20);
    ASSERT_EQ(r.v.t, c.t) << c.text.substr(0, 20) << ": error " << r.v.v.ival;
    EXPECT_EQ(r.v.t == 'i' ? r.v.v.ival : r.v.v.dval, c.value) << c.text.substr(0, 20);
  }
}

// Ten-million-byte texts that fail: at once where the fault is near the
// start, after one pass where it is at the end; never beyond the text.
TEST(Stress, LongTextsFailCleanly) {
  struct {
    std::string text;
    int error;
    size_t maxfetch;  // 0: the whole text
  } cases[] = {
      {std::string(big, 'n'), 15, 129},
      {std::string(big, '7'), 15, 129},
      {repeat("1+", big), 5, 0},
      {repeat("1+", big) + "1)", 12, 0},
      {"(" + repeat("1,", big) + "1", 2, 0},
      {"1/0" + repeat("+1", big), 6, 8},
      {std::string(big, '\xff'), 5, 2},
  };
  for (const auto &c : cases) {
    run r = eval(c.text);
    EXPECT_EQ(r.v.t, 0) << c.text.substr(0, 20);
    EXPECT_EQ(r.v.v.ival, c.error) << c.text.substr(0, 20);
    EXPECT_LE(r.fetched, c.maxfetch ? c.maxfetch : c.text.size()) << c.text.substr(0, 20);
    EXPECT_EQ(r.allocs, 0);
  }
}

// A million levels of each kind of nesting fail with error 15 as soon as
// the bound is passed: the rest of the text is never read.
TEST(Stress, MillionLevelsFailAtOnce) {
  for (std::string open : {"(", "-", "sin(", "ucase(", "+", "ltrim(", "cat("}) {
    std::string t;
    t.reserve(open.size() * deep + 1);
    for (int i = 0; i < deep; i++) t += open;
    t += "1";
    run r = eval(t);
    EXPECT_EQ(r.v.t, 0) << open;
    EXPECT_EQ(r.v.v.ival, 15) << open;
    EXPECT_LE(r.fetched, (EXPRDEPTH + 1) * open.size() + 1) << open;
    EXPECT_EQ(EXPRES(t.c_str()), 0.0f) << open;
    EXPECT_EQ(CHKEXPR(t.c_str()), 0) << open;
  }
}

// Ten million evaluations through the exports, valid and failing, creating
// names until the table is full: no allocation, no name beyond the ten,
// and the answers of the last round are those of the first.
TEST(Stress, TenMillionEvaluationsLeaveNothingBehind) {
  const char *texts[] = {"1", "k = k + 1", "(1", "a1 + b2 + c3", "ucase(ab)", "x(", "sqrt(2) * e", "q7", "1/0"};
  constexpr size_t ntexts = std::size(texts);
  constexpr long total = 10'000'000 / STRESS_SCALE;
  float first[ntexts], last[ntexts];
  for (size_t j = 0; j < ntexts; j++) first[j] = EXPRES(texts[j]);
  int16_t names = varcount();
  long a = alloccount();
  for (long i = 0; i < total; i++) last[i % ntexts] = EXPRES(texts[i % ntexts]);
  EXPECT_EQ(alloccount() - a, 0);
  EXPECT_EQ(varcount(), names);
  EXPECT_LE(varcount(), VARNAMES);
  for (size_t j = 0; j < ntexts; j++)
    if (j != 1) {
      EXPECT_EQ(last[j], first[j]) << texts[j];
    }
}
