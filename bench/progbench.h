// SPDX-License-Identifier: MIT
// Compiled programs of formulas with variables, beside muparser's compiled
// Eval of the same texts: the run with its variables set before it, the
// run alone, today's set-and-evaluate, and the cost of compiling against
// one evaluation.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "progcases.h"
#include "table.h"

void regprograms();

// The table of those rows, after the run.
void printprograms(collector &t, FILE *out);
