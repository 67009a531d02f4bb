// The variable table: the constants pi, PI, Pi and e and up to six created
// variables, for the life of the process. Slot indices never change.
#pragma once
#include <cstddef>
#include <cstdint>

#include "exprerr.h"

typedef struct var_t {
  const char *name;  // null ends the table
  val_t val;
} var_t;

enum { VARSLOTS = 11, VARNAMES = 10, VARHEAP = 2048 };

// The slot of the variable called name, created (as the integer 0) when
// there is none. Raises 13 when ten names exist, 14 when its name does not
// fit in the name heap; either way the table is left as it was.
int16_t var(const char *name);

void varset(int16_t v, val_t val);
val_t varget(int16_t v);

// Read-only views for tools and tests: the number of named slots and a
// slot's name.
int16_t varcount();
const char *varname(int16_t v);

// Bytes of the name heap that new names may use; 2048 unless a test lowers
// it to make the allocation fail.
extern size_t varheap;

// Back to the table as the process started it: the four constants with
// their values, no created names, an empty name heap. Only for test drivers
// such as the fuzzers, which must run every input from the same state; a
// running evaluation must never call it.
void varreset();
