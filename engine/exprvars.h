// The variable table: the constants pi, PI, Pi and e and the variables the
// texts create, for the life of the engine. Slot indices never change.
#pragma once
#include <cstdint>

#include "expreng.h"

// The table's first four slots as every engine starts.
inline constexpr var_t varconst[4] = {
    {"pi", {'d', {.dval = 3.141592653589793}}},
    {"PI", {'d', {.dval = 3.141592653589793}}},
    {"Pi", {'d', {.dval = 3.141592653589793}}},
    {"e", {'d', {.dval = 2.718281828459045}}},
};

// The slot of the variable called name, created (as the integer 0) when
// there is none. Raises 13 when the table holds all its names, 14 when the
// name does not fit in the name heap; either way the table is left as it
// was.
int16_t var(eng_t *e, const char *name);

// The slot of the variable called name, or -1; creates nothing.
int16_t varfind(const eng_t *e, const char *name);

// var's creation without the non-local exit, for callers outside an
// evaluation: the slot, or -13 or -14 for the errors var would raise.
int16_t varmake(eng_t *e, const char *name);

inline void varset(eng_t *e, int16_t v, val_t val) { e->vtab[v].val = val; }
inline val_t varget(const eng_t *e, int16_t v) { return e->vtab[v].val; }

// The number of named slots and a slot's name (null past the last).
int16_t varcount(const eng_t *e);
inline const char *varname(const eng_t *e, int16_t v) { return e->vtab[v].name; }

// The four constants, the other slots empty, the heap empty.
void varinit(eng_t *e);
