// SPDX-License-Identifier: MIT
// The variable table's index on engines of its own: tables filled to their
// limit with names the index finds hard to tell apart (one start entry for
// all, the start at the last entry so the search wraps, long shared
// prefixes, names that are prefixes of each other, any bytes), each name
// found at its slot in making order, whether a text or a caller made it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "expreval.h"
#include "exprscan.h"
#include "exprvars.h"

namespace {

// An engine in memory of its own for the length of a test.
struct engine {
  std::vector<std::max_align_t> mem;
  eng_t *e;
  explicit engine(int16_t names)
      : mem((engsize(names) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)), e(engmake(mem.data(), names)) {}
};

val_t evalin(eng_t *e, const std::string &text) { return expreval(e, text.data(), text.data() + text.size()); }

// The entry where a search for name starts.
uint32_t home(const eng_t *e, const std::string &name) { return varhash(name.c_str()) >> e->vshift; }

// count names "n0", "n1", ... whose search starts at entry at. An engine
// of VARMAX names has one entry in 16384 there: the names count in place.
std::vector<std::string> homedat(const eng_t *e, uint32_t at, int count) {
  std::vector<std::string> v;
  char n[16] = "n0";
  size_t len = 2;
  while (static_cast<int>(v.size()) < count) {
    if (varhash(n) >> e->vshift == at) v.push_back(n);
    size_t i = len - 1;
    while (i > 0 && n[i] == '9') n[i--] = '0';
    if (i > 0) {
      n[i]++;
    } else {
      n[1] = '1';
      n[len++] = '0';
    }
  }
  return v;
}

std::vector<std::string> onehome(const eng_t *e, int count) { return homedat(e, home(e, "pi"), count); }
std::vector<std::string> lastentry(const eng_t *e, int count) { return homedat(e, e->vmask, count); }

// The longest names a text may hold, alike but for their last two bytes.
std::vector<std::string> longprefix(const eng_t *, int count) {
  static const char alnum[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> v;
  for (int i = 0; static_cast<int>(v.size()) < count; i++)
    v.push_back(std::string(125, 'q') + alnum[i / 62 % 62] + alnum[i % 62]);
  return v;
}

// "a", "aa", "aaa" and so on, then the same of "b".
std::vector<std::string> prefixes(const eng_t *, int count) {
  std::vector<std::string> v;
  for (int i = 0; static_cast<int>(v.size()) < count; i++) v.push_back(std::string(i % 127 + 1, static_cast<char>('a' + i / 127)));
  return v;
}

// The empty name, digits first as string functions make them, each byte
// alone (but the constant e) and after a letter.
std::vector<std::string> anybytes(const eng_t *, int count) {
  std::vector<std::string> v = {"", "12", "-1", "a b"};
  for (int c = 1; c < 256; c++)
    if (c != 'e') v.push_back(std::string(1, static_cast<char>(c)));
  for (int c = 1; c < 256; c++) v.push_back(std::string("z") + static_cast<char>(c));
  v.resize(static_cast<size_t>(count));
  return v;
}

struct fillcase {
  const char *what;
  int16_t names;
  std::vector<std::string> (*make)(const eng_t *, int count);
};

const fillcase fills[] = {
    {"one start entry, the constants' pi's, for every name", 10, onehome},
    {"one start entry, the constants' pi's, for every name", 300, onehome},
    {"every search starting at the last entry", 64, lastentry},
    {"every search starting at the last entry", VARMAX, lastentry},
    {"127-byte names alike but for the last two", 200, longprefix},
    {"names that are prefixes of each other", 260, prefixes},
    {"any bytes, the empty name too", 400, anybytes},
};

// Fills the engine with names (one more than fit), every other one made by
// a text where a text can name it, and checks that every name is found at
// its slot in making order, by varfind and by a text, that the one more
// failed with 13, and that the constants are where they were.
void fill(eng_t *e, const std::vector<std::string> &names, const char *what) {
  int16_t slot = 4;
  for (const std::string &n : names) {
    bool bytext = slot % 2 && scanvarname(n.c_str());
    int16_t got;
    if (bytext) {
      val_t r = evalin(e, n + " = " + std::to_string(slot));
      got = r.t ? varfind(e, n.c_str()) : static_cast<int16_t>(-r.v.ival);
    } else {
      got = varmake(e, n.c_str());
      if (got >= 0) varset(e, got, mkint(slot));
    }
    if (slot == e->names) {
      EXPECT_EQ(got, -13) << what << ": one name more than the table holds";
      EXPECT_EQ(varfind(e, n.c_str()), -1) << what;
    } else {
      ASSERT_EQ(got, slot) << what << ": name " << slot;
      slot++;
    }
  }
  ASSERT_EQ(varcount(e), e->names) << what;
  for (int16_t i = 0; i < 4; i++) EXPECT_EQ(varfind(e, varconst[i].name), i) << what;
  for (int16_t i = 4; i < e->names; i++) {
    const std::string &n = names[static_cast<size_t>(i - 4)];
    EXPECT_EQ(varfind(e, n.c_str()), i) << what << ": name " << i;
    EXPECT_EQ(varmake(e, n.c_str()), i) << what << ": name " << i << " made again";
    EXPECT_EQ(std::string(varname(e, i)), n) << what;
    if (scanvarname(n.c_str())) {
      // Literals above 180 are doubles.
      val_t r = evalin(e, n);
      EXPECT_TRUE(r.t == 'i' ? r.v.ival == i : r.t == 'd' && r.v.dval == i) << what << ": text " << n;
    }
  }
}

TEST(VarIndex, TablesFilledToTheirLimit) {
  for (const fillcase &c : fills) {
    engine g(c.names);
    std::vector<std::string> names = c.make(g.e, c.names - 4 + 1);
    fill(g.e, names, c.what);

    // A reset forgets every made name; the same names made again in the
    // other order take their slots in the new order.
    engreset(g.e);
    EXPECT_EQ(varcount(g.e), 4) << c.what;
    for (const std::string &n : names) EXPECT_EQ(varfind(g.e, n.c_str()), -1) << c.what << ": " << n;
    std::vector<std::string> back(names.rbegin() + 1, names.rend());
    back.push_back(names.back());
    fill(g.e, back, c.what);
  }
}

// A name the heap cannot take is not made, by a caller or a text, and a
// name of the same start entry made after it takes the slot it did not.
TEST(VarIndex, AFullHeapLeavesTheIndexAsItWas) {
  engine g(10);
  eng_t *e = g.e;
  std::vector<std::string> same = onehome(e, 200);
  const std::string &a = same[0], &b = same[1], &big = same.back();
  ASSERT_GT(big.size(), b.size());
  e->heapsize = a.size() + 1 + b.size() + 1;
  EXPECT_EQ(varmake(e, a.c_str()), 4);
  EXPECT_EQ(varmake(e, big.c_str()), -14);
  val_t r = evalin(e, big + " + 1");
  EXPECT_TRUE(r.t == 0 && r.v.ival == 14);
  EXPECT_EQ(varfind(e, big.c_str()), -1);
  EXPECT_EQ(varcount(e), 5);
  EXPECT_EQ(varmake(e, b.c_str()), 5);
  e->heapsize = engheap(e->names);
  EXPECT_EQ(varmake(e, big.c_str()), 6);
  for (int16_t i = 0; i < 3; i++) EXPECT_EQ(varfind(e, (i == 2 ? big : same[static_cast<size_t>(i)]).c_str()), 4 + i);
}

}  // namespace
