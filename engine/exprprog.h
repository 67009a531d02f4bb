// SPDX-License-Identifier: MIT
// Compiled programs: a text read once into a list of instructions that,
// run any number of times, does exactly what evaluating the text in the
// same engine at that moment does: the same value and tag, the same error
// at the same token, the same names made in the same order, the same draws
// and the same write note (e->wrote). A text that fails compiles too: its
// program does what evaluation does up to the failure, then fails there.
#pragma once
#include <cstddef>
#include <cstring>

#include "expreng.h"
#include "exprerr.h"

typedef struct prog_t prog_t;

// Compile the bytes from text to end (none of them zero) for engine e.
// Reads nothing of e and changes nothing in it, and keeps no pointer into
// the text. Null only when memory runs out.
prog_t *progmake(eng_t *e, const char *text, const char *end);

void progfree(prog_t *p);

// The engine a program was compiled for: a program's first member, read
// in line because every run starts with it.
inline eng_t *progeng(const prog_t *p) {
  eng_t *e;
  std::memcpy(&e, static_cast<const void *>(p), sizeof e);
  return e;
}

// Run p in its engine (the caller holds the engine as for expreval): the
// value, or tag 0 with the error number in ival; *off and *len are the
// span scanspan would give after evaluating the text. Never allocates.
val_t progrun(prog_t *p, size_t *off, size_t *len);
