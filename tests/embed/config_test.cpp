// SPDX-License-Identifier: MIT
// The config record that grows, the 1.1 record beside it, and a value as
// a double.
#include <climits>
#include <cmath>
#include <cstring>

#include "embedcase.h"

// Checks how an engine takes its settings and how a result turns into a double. Engines are made
// from records of several claimed sizes, then observed through the texts they evaluate. The last
// test needs no record: it passes integers, doubles, an error and a null to the same conversion.
TEST(Config, SizesTheLibraryTakes) {
  // A newer caller's record: this one's, then a field this library does
  // not know.
  struct newer {
    // Must come first, so that a pointer to c is also the start of the longer record that size
    // describes.
    calvix_config c;
    int later;
  };
  struct {
    size_t size;
    int names, strict, later;
    int want;
    const char *why;
  } cases[] = {
      {sizeof(calvix_config), 0, 0, 0, 0, "this header's"},
      {sizeof(calvix_config), 100, 1, 0, 0, "every field"},
      {offsetof(calvix_config, names) + sizeof(int), 100, 1, 0, 0, "size and names only: strict not read"},
      {sizeof(newer), 20, 1, 0, 0, "a newer caller asking for nothing more"},
      {sizeof(newer), 20, 1, 5, CALVIX_ESIZE, "a newer caller asking for something unknown"},
      {0, 0, 0, 0, CALVIX_ESIZE, "no size"},
      {offsetof(calvix_config, names), 0, 0, 0, CALVIX_ESIZE, "too small for names"},
      {sizeof(calvix_config), 3, 0, 0, CALVIX_ESIZE, "too few names"},
      {sizeof(calvix_config), CALVIX_NAMES_MAX + 1, 0, 0, CALVIX_ESIZE, "too many names"},
  };
  for (auto &c : cases) {
    newer n{};
    n.c.size = c.size;
    n.c.names = c.names;
    n.c.strict = c.strict;
    n.later = c.later;
    calvix_engine *e = nullptr;
    EXPECT_EQ(calvix_create(&n.c, &e), c.want) << c.why;
    EXPECT_EQ(e == nullptr, c.want != 0) << c.why;
    // Runs for the refused records too, where e is still null.
    calvix_free(e);
  }
  calvix_engine *e;
  EXPECT_EQ(calvix_create(nullptr, nullptr), CALVIX_EARG);
  ASSERT_EQ(calvix_create(nullptr, &e), 0);
  calvix_free(e);
}

TEST(Config, WhatEachFieldDoes) {
  calvix_config c = CALVIX_CONFIG_INIT;
  // Of 5 names, a takes the last free one and b is refused, so 4 are taken from the start. The
  // default engine below takes a1 to a6 before it refuses a7, which makes 10.
  c.names = 5;
  engine five(&c);
  runcases(five, {{"a", "int 0"}, {"b", "error 13 at 0+1: too many variables"}});
  c.strict = 1;
  c.size = offsetof(calvix_config, names) + sizeof(int);  // a record without strict
  engine older(&c);
  runcases(older, {{"a", "int 0"}});
  engine defaults;
  runcases(defaults, {{"a1=1,a2=2,a3=3,a4=4,a5=5,a6=6", "int 6"}, {"a7", "error 13 at 0+2: too many variables"}});
}

TEST(Config, The11RecordStillMakesEngines) {
  calvix_options o = {100};
  calvix_engine *e;
  ASSERT_EQ(calvix_new(&o, &e), 0);
  runcases(e, {{"x", "int 0"}});  // never strict
  calvix_free(e);
}

TEST(AsDouble, WhateverTheType) {
  engine e;
  struct {
    const char *text;
    double want;
  } cases[] = {
      {"7", 7.0}, {"-2147483647 - 1", -2147483648.0}, {"2.5", 2.5}, {"-0.0", -0.0}, {"1e999", HUGE_VAL},
  };
  for (auto &c : cases) {
    calvix_result r;
    calvix_eval(e, c.text, &r);
    double d = calvix_double(&r);
    EXPECT_EQ(d, c.want) << c.text;
    // -0.0 equals 0.0 in the comparison above, so only the sign bit tells them apart.
    EXPECT_EQ(std::signbit(d), std::signbit(c.want)) << c.text;
  }
  calvix_result r;
  calvix_eval(e, "1/0", &r);
  EXPECT_TRUE(std::isnan(calvix_double(&r)));
  EXPECT_TRUE(std::isnan(calvix_double(nullptr)));
  ASSERT_EQ(calvix_get(e, "pi", &r), 0);
  EXPECT_EQ(calvix_double(&r), M_PI);
}
