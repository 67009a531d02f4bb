// SPDX-License-Identifier: MIT
// The texts the benchmarks evaluate, and the floor each is measured
// against: the work no evaluator of the text can avoid.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum fkind { FORMULA, REFERENCE, INVALID };

struct literal {
  size_t off, len;  // where in the text
};

struct formula {
  std::string name;  // the row's label in the table
  std::string text;
  fkind kind;
  std::vector<literal> lits;  // every number literal, in order
  // The math-library calls the engine makes for the text, given the
  // literals' values; null when it makes none.
  double (*math)(const double *v);
};

// f1 to f6, the valid "(1+2)" the invalid texts are compared with, and the
// invalid texts.
const std::vector<formula> &formulas();

// f3 assigned to a variable, "x = " then f3: a text whose evaluation
// writes, so that a property message evaluates it every time it asks.
formula assigning();

// The f5 pattern as a flat chain: terms times "1.25*2+", then "1".
formula chain(int terms);

// One pass of the floor: std::from_chars of every literal into v (room for
// one double per literal), the math calls, one strlen of the text.
double floorpass(const formula &f, double *v);
