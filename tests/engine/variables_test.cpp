// SPDX-License-Identifier: MIT
#include "evalcase.h"
#include "exprvars.h"

// Checks how variables are made, assigned and kept when a text fails. Reading an unknown name
// makes it with value 0, and an assignment yields its value as an operand. Cases run in order on
// one table, while each test counts on starting from the four constants at their usual values.
static const double PIV = 3.141592653589793, EV = 2.718281828459045;

TEST(Variables, Constants) {
  EXPECT_EQ(varcount(), 4);
  runcases({{"pi", D(PIV)}, {"PI", D(PIV)}, {"Pi", D(PIV)}, {"e", D(EV)}, {"pI", I(0)}});
  EXPECT_EQ(varcount(), 5);
  EXPECT_GE(slotof("pI"), 0) << "a name of its own, not the constant";
}

TEST(Variables, AssignmentIsAnOperand) {
  // An assignment takes the whole sum on its right, so 2 * x = 3 + 4 sets x to 7 and gives 14.
  runcases({
      {"y + 1", I(1)},
      {"y", I(0)},
      {"x = 1", I(1)},
      {"x", I(1)},
      {"x = 2.5", D(2.5)},
      {"x", D(2.5)},
      {"x = 3, x + 1", I(4)},
      {"2 * x = 3 + 4", I(14)},
      {"x", I(7)},
      {"x = y = 5", I(5)},
      {"y", I(5)},
      {"(x = 2) * x", I(4)},
      {"x = 1", I(1)},
      {"x + (x = 5)", I(6)},
      {"x", I(5)},
      {"z = 1, 2", I(2)},
      {"z", I(1)},
  });
}

TEST(Variables, ConstantsCanBeReassigned) {
  runcases({{"pi = 3", I(3)}, {"pi * 2", I(6)}, {"PI", D(PIV)}});
}

TEST(Variables, WhatAFailedTextLeavesBehind) {
  // q = (1 fails before the store, so q stays 4, whereas x = 5 is already stored when the stray
  // parenthesis fails.
  runcases({
      {"w(3)", E(1)},
      {"w", I(0)},
      {"q = 1/0", E(6)},
      {"q", I(0)},
      {"q = 4", I(4)},
      {"q = (1", E(2)},
      {"q", I(4)},
      {"1 z", E(12)},
      {"z", I(0)},
      {"2x", E(12)},
      {"x = 5, )", E(5)},
      {"x", I(5)},
      {"SIN(1)", E(1)},
  });
  EXPECT_EQ(varcount(), 9);  // w q z x SIN
}

TEST(Variables, TheTableHoldsTenNames) {
  runcases({{"a=1, b=2, c=3, d=4, f=5, g=6", I(6)}, {"h", E(13)}, {"a + h", E(13)}, {"pi + 1", D(3.141592653589793 + 1)},
            {"a + g", I(7)}});
  EXPECT_EQ(varcount(), 10);
  // A failing name behind an existing one: the existing one is still read,
  // the table does not change.
  runcases({{"a = 9, h", E(13)}, {"a", I(9)}});
  EXPECT_EQ(varcount(), 10);
}

TEST(Variables, NameAllocationFailureLeavesTheTableAsItWas) {
  runcases({{"aa = 1", I(1)}});
  size_t keep = varheap;
  varheap = 3;  // "aa" took all three bytes
  runcases({{"aa + bb", E(14)}, {"aa", I(1)}});
  EXPECT_EQ(varcount(), 5);
  EXPECT_EQ(slotof("bb"), -1);
  // varheap outlives this test, so it must be put back; the checks above use EXPECT, which does
  // not return early and skip this.
  varheap = keep;
  runcases({{"bb = 2", I(2)}, {"aa + bb", I(3)}});
  EXPECT_EQ(varcount(), 6);
}
