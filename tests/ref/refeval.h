// SPDX-License-Identifier: MIT
// The reference evaluator: the expression language said as plainly as it
// can be, a function per rule, one token of lookahead read when it is
// first looked at, values computed where the rule is read. It is what the
// engine's tuned loop must compute: the engine tests run it beside the
// engine on their tables, and the engine fuzzer on every input, comparing
// the value, its type, the error, the span and the variables left behind.
// It shares nothing with the engine but the value record and the limits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expreng.h"
#include "exprerr.h"

// What an evaluation starts from and leaves: the variables in slot order,
// how many names the table holds at most, the bytes left for new names,
// the generator's state.
struct refvar {
  std::string name;
  val_t val;
};
struct refstate {
  std::vector<refvar> vars;
  int names = VARNAMES;
  size_t heapleft = VARHEAP;
  uint32_t rnd = 1;
};

// An evaluation's answer: a value (tag 'i' or 'd'), or tag 0 and the error
// number in ival; and the bytes of the last token read (off, len), the
// text's end for a value.
struct refresult {
  val_t val;
  size_t off, len;
};

// The state engine e is in now, to start the reference from.
refstate refof(const eng_t *e);

// Evaluate the bytes text[0..len) (no zero byte among them) from state s,
// which is left as the evaluation leaves it.
refresult refeval(refstate &s, const char *text, size_t len);

// How the engine's answer r (value and span as refresult gives them) and
// its state e after the evaluation differ from the reference's x and s:
// empty when they agree. Doubles are compared bit for bit, except that any
// NaN equals any NaN: which NaN an operation yields is the processor's.
std::string refdiff(const refresult &r, const eng_t *e, const refresult &x, const refstate &s);

// A value as the reference shows it in a difference: "integer 3",
// "double 0.5", "error 12".
std::string refshow(val_t v);
