// SPDX-License-Identifier: MIT
// Variables by handle: set and read without names, refused with a code
// once the handle is another engine's or from before a reset.
#include <cmath>

#include "countalloc.h"
#include "embedcase.h"

// Handle calls and evaluated text must reach the same slot: a value stored by handle is read back
// by name, and one assigned in text is read back by handle. calvix_lookup makes x if the table
// lacks it, and the later lookup of x returns the same handle.
TEST(Handles, SetAndReadBySlot) {
  engine e;
  calvix_var x, pi;
  ASSERT_EQ(calvix_lookup(e, "x", &x), 0);
  ASSERT_EQ(calvix_lookup(e, "pi", &pi), 0);
  calvix_result r;
  ASSERT_EQ(calvix_hget(e, x, &r), 0);
  EXPECT_EQ(show(r), "int 0") << "made as a read makes it";
  ASSERT_EQ(calvix_hsetint(e, x, 5), 0);
  runcases(e, {{"x * 2", "int 10"}});
  // A set replaces the type with the value: x * 2 was int 10 and is now double 5, though 2 is
  // still an int.
  ASSERT_EQ(calvix_hsetdouble(e, x, 2.5), 0);
  runcases(e, {{"x * 2", "double 5"}, {"x = 7", "int 7"}});
  ASSERT_EQ(calvix_hget(e, x, &r), 0);
  EXPECT_EQ(show(r), "int 7");
  ASSERT_EQ(calvix_hsetint(e, pi, 3), 0);
  runcases(e, {{"pi", "int 3"}});
  calvix_var again;
  ASSERT_EQ(calvix_lookup(e, "x", &again), 0);
  EXPECT_EQ(again, x);
  // The four constants, pi among them, plus x; looking x up again added no slot.
  EXPECT_EQ(calvix_count(e), 5);
}

TEST(Handles, OthersAreRefused) {
  // x is the first name made in each engine, so x and o share a slot number and only the tag can
  // tell them apart.
  engine e, other;
  calvix_var x, y, o;
  ASSERT_EQ(calvix_lookup(e, "x", &x), 0);
  ASSERT_EQ(calvix_lookup(e, "y", &y), 0);
  ASSERT_EQ(calvix_lookup(other, "x", &o), 0);
  calvix_result r;
  // Adding to a handle moves its slot and leaves its tag alone; flipping bit 40 does the reverse.
  // y must be the last name looked up, or y + 1 would be a slot in use.
  struct {
    calvix_var h;
    const char *why;
  } cases[] = {
      {0, "zero"},
      {o, "another engine's, the same slot"},
      {y + 100, "a slot not made"},
      {y + 1, "the next slot, not made yet"},
      {x ^ (calvix_var{1} << 40), "a tag changed"},
      {~calvix_var{0}, "all ones"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(calvix_hget(e, c.h, &r), CALVIX_EHANDLE) << c.why;
    EXPECT_EQ(calvix_hsetint(e, c.h, 1), CALVIX_EHANDLE) << c.why;
    EXPECT_EQ(calvix_hsetdouble(e, c.h, 1.0), CALVIX_EHANDLE) << c.why;
  }
  // The handle is good here, so the missing result pointer is what gets reported.
  EXPECT_EQ(calvix_hget(e, x, nullptr), CALVIX_EARG);
  EXPECT_EQ(calvix_lookup(e, "x", nullptr), CALVIX_EARG);
  EXPECT_EQ(calvix_lookup(e, nullptr, &x), CALVIX_EARG);
  EXPECT_EQ(calvix_lookup(e, "sin", &x), CALVIX_ENAME);
  EXPECT_EQ(calvix_lookup(e, "2x", &x), CALVIX_ENAME);
  runcases(e, {{"x + y", "int 0"}});  // nothing refused wrote anything
}

TEST(Handles, AResetEndsThem) {
  engine e;
  calvix_var x;
  ASSERT_EQ(calvix_lookup(e, "x", &x), 0);
  ASSERT_EQ(calvix_reset(e), 0);
  calvix_result r;
  EXPECT_EQ(calvix_hget(e, x, &r), CALVIX_EHANDLE);
  EXPECT_EQ(calvix_hsetint(e, x, 1), CALVIX_EHANDLE);
  // The name made again takes the same slot, under a new handle; the old
  // one stays refused.
  calvix_var x2;
  ASSERT_EQ(calvix_lookup(e, "x", &x2), 0);
  EXPECT_NE(x2, x);
  // Repeated once the slot is in use again: now only the handle's tag can cause the refusal, not
  // an absent slot.
  EXPECT_EQ(calvix_hsetint(e, x, 1), CALVIX_EHANDLE);
  EXPECT_EQ(calvix_hsetint(e, x2, 4), 0);
  runcases(e, {{"x", "int 4"}});
}

TEST(Handles, AFreedEnginesHandlesFitNoNewOne) {
  calvix_var x;
  {
    engine e;
    ASSERT_EQ(calvix_lookup(e, "x", &x), 0);
  }
  // Made after e is gone, so it may occupy the memory e had; the handles must differ even then.
  engine f;
  calvix_var fx;
  ASSERT_EQ(calvix_lookup(f, "x", &fx), 0);
  EXPECT_NE(fx, x);
  EXPECT_EQ(calvix_hsetint(f, x, 1), CALVIX_EHANDLE);
}

TEST(Handles, TheProcessWideEngineHasThemToo) {
  // Other tests share this engine, so its table is emptied first.
  calvix_reset(nullptr);
  calvix_var n;
  ASSERT_EQ(calvix_lookup(nullptr, "n", &n), 0);
  ASSERT_EQ(calvix_hsetint(calvix_shared(), n, 41), 0);
  EXPECT_EQ(EXPRES("n + 1"), 42.0f);
  calvix_reset(nullptr);
  EXPECT_EQ(calvix_hsetint(nullptr, n, 1), CALVIX_EHANDLE);
}

TEST(Handles, AFullTableRefusesTheLookup) {
  calvix_config c = CALVIX_CONFIG_INIT;
  // Four constants leave room for one name: a takes it, and b gets the evaluator's own number for
  // too many variables.
  c.names = 5;
  engine e(&c);
  calvix_var a, b;
  ASSERT_EQ(calvix_lookup(e, "a", &a), 0);
  EXPECT_EQ(calvix_lookup(e, "b", &b), 13);
}

TEST(Handles, SettingAndReadingAllocateNothing) {
  engine e;
  calvix_var x, y;
  ASSERT_EQ(calvix_lookup(e, "x", &x), 0);
  ASSERT_EQ(calvix_lookup(e, "y", &y), 0);
  calvix_result r;
  long before = alloccount();
  double total = 0;
  for (int i = 0; i < 1000; i++) {
    calvix_hsetdouble(e, x, i);
    calvix_hsetint(e, y, 2);
    calvix_eval(e, "x * y", &r);
    total += calvix_double(&r);
    calvix_hget(e, x, &r);
  }
  EXPECT_EQ(alloccount() - before, 0);
  // Each round adds 2 * i, and 0 to 999 add up to 499500.
  EXPECT_EQ(total, 999.0 * 1000.0);
}
