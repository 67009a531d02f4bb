// SPDX-License-Identifier: MIT
// Compiled programs of formulas with variables, beside muparser's compiled
// Eval of the same texts: the run with its variables set before it, the
// run alone, today's set-and-evaluate, and the cost of compiling against
// one evaluation.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "table.h"

struct progcase {
  std::string name;  // the row's label
  std::string text;
  bool y;            // whether the text reads y besides x
};

// p1 to p5: x*x + 2*x + 1, (x+1)*(y-2)/(x*y+3), sin(x)*cos(y) + sqrt(x*x + y*y),
// a polynomial of 50 terms in x, x = x + 1, x % 7.
const std::vector<progcase> &progcases();

void regprograms();

// The table of those rows, after the run.
void printprograms(collector &t, FILE *out);
