// SPDX-License-Identifier: MIT
#include "progcases.h"

// Supplies the benchmark formulas and their variables' values; x repeats every eight runs, so i =
// 9 gives 1.0 like i = 1.
double xval(long i) { return 0.5 + static_cast<double>(i & 7) * 0.5; }
double yval(double x) { return 3.0 - x * 0.25; }

static std::string poly50() {
  std::string s = "1";
  // With the leading 1 this makes 50 terms; k = 9 adds 1.5*x^9.
  for (int k = 1; k < 50; k++) s += " + " + std::to_string(k % 9 + 1) + ".5*x^" + std::to_string(k);
  return s;
}

const std::vector<progcase> &progcases() {
  static const std::vector<progcase> v = {
      {"p1", "x*x + 2*x + 1", false},
      {"p2", "(x+1)*(y-2)/(x*y+3)", true},
      {"p3", "sin(x)*cos(y) + sqrt(x*x + y*y)", true},
      {"p4", poly50(), false},
      {"p5", "x = x + 1, x % 7", false},
  };
  return v;
}

