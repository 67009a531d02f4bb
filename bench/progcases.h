// SPDX-License-Identifier: MIT
// The formulas with variables that compiled programs are measured on, in
// time (calvix_bench) and in instructions (calvix_instr).
#pragma once
#include <string>
#include <vector>

struct progcase {
  std::string name;  // the row's label
  std::string text;
  bool y;            // whether the text reads y besides x
};

// p1 to p5: x*x + 2*x + 1, (x+1)*(y-2)/(x*y+3), sin(x)*cos(y) + sqrt(x*x + y*y),
// a polynomial of 50 terms in x, x = x + 1, x % 7.
const std::vector<progcase> &progcases();

// The values the variables take, one per run, so that no run repeats the
// last one's work: x from 0.5 to 4.0 (i its run's number), y from x.
double xval(long i);
double yval(double x);
