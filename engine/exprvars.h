// SPDX-License-Identifier: MIT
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

// The index finds a name's slot by a hash of its bytes (FNV-1a): an
// open-addressing table of slot numbers, -1 where empty, of engidx entries.
// A search starts at the entry the hash's top bits name and steps to the
// next until it meets the name or an empty entry; the index is never more
// than half full, so it always meets one. The top bits, because FNV-1a's
// low bits depend only on the bytes' low bits: pi, PI and Pi agree in
// their low five. The scanner hashes a name as it copies it, with
// varhashstep; everyone else with varhash.
inline constexpr uint32_t VARHASH0 = 2166136261u;
constexpr uint32_t varhashstep(uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
constexpr uint32_t varhash(const char *name) {
  uint32_t h = VARHASH0;
  for (; *name; name++) h = varhashstep(h, static_cast<unsigned char>(*name));
  return h;
}

// Enters slot v in an index of mask + 1 entries, at the first empty entry
// from i, its name's hash shifted, on.
constexpr void varidxput(int16_t *idx, uint32_t mask, uint32_t i, int16_t v) {
  while (idx[i] >= 0) i = (i + 1) & mask;
  idx[i] = v;
}

// An index of mask + 1 entries, all empty but the four constants'.
constexpr void varidxinit(int16_t *idx, uint32_t mask, int shift) {
  for (uint32_t i = 0; i <= mask; i++) idx[i] = -1;
  for (int16_t v = 0; v < 4; v++) varidxput(idx, mask, varhash(varconst[v].name) >> shift, v);
}

// The index of the constants for an engine of n names, as a constant
// initialiser (engstatic).
template <int16_t n>
struct varidx_t {
  int16_t at[engidx(n)];
};
template <int16_t n>
constexpr varidx_t<n> varidxconst() {
  varidx_t<n> x{};
  varidxinit(x.at, static_cast<uint32_t>(engidx(n) - 1), 32 - engidxbits(n));
  return x;
}

// The slot of the variable called name, whose varhash is h, or -1;
// creates nothing.
inline int16_t varfindh(const eng_t *e, const char *name, uint32_t h) {
  for (uint32_t i = h >> e->vshift;; i = (i + 1) & e->vmask) {
    int16_t v = e->vidx[i];
    if (v < 0) return -1;
    // Compared in line: most names are a few bytes, and a call of strcmp
    // costs more than comparing them.
    const char *a = e->vtab[v].name, *b = name;
    for (; *a == *b; a++, b++)
      if (!*a) return v;
  }
}
inline int16_t varfind(const eng_t *e, const char *name) { return varfindh(e, name, varhash(name)); }

// var's creation without the non-local exit, for callers outside an
// evaluation: the slot, or -ERR_NOROOM or -ERR_NOMEM for the errors var
// would raise. It makes a name whatever the strict option says.
int16_t varmake(eng_t *e, const char *name);

// var's way for a name the table lacks: made whatever the strict option
// says (an assignment's, or a read's without strict names).
[[gnu::noinline]] int16_t varnew(eng_t *e, const char *name);

// The slot of the variable called name (varhash h), created (as the
// integer 0) when there is none. Raises 13 when the table holds all its
// names, 14 when the name does not fit in the name heap; either way the
// table is left as it was.
inline int16_t varh(eng_t *e, const char *name, uint32_t h) {
  int16_t v = varfindh(e, name, h);
  return v >= 0 ? v : varnew(e, name);
}
inline int16_t var(eng_t *e, const char *name) { return varh(e, name, varhash(name)); }

// The slot of a variable read by its name where the scanner has not looked
// it up (a string call's result names it; a program run reads its names),
// the token that reads it starting at at and ending at e->p: var's, but
// under strict names one the table lacks fails with ERR_NOVAR at that
// span, making nothing. The text's evaluation and a program run read such
// names through here alike.
inline int16_t varread(eng_t *e, const char *name, const unsigned char *at) {
  uint32_t h = varhash(name);
  int16_t v = varfindh(e, name, h);
  if (v >= 0) return v;
  if (e->strict) {
    e->tokp = at;
    exprerror(e, ERR_NOVAR);
  }
  return varnew(e, name);
}

inline void varset(eng_t *e, int16_t v, val_t val) {
  e->vtab[v].val = val;
  e->wrote = true;
}
inline val_t varget(const eng_t *e, int16_t v) { return e->vtab[v].val; }

// The number of named slots and a slot's name (null past the last).
inline int16_t varcount(const eng_t *e) { return e->nvars; }
inline const char *varname(const eng_t *e, int16_t v) { return e->vtab[v].name; }

// The four constants, the other slots empty, the index of the constants,
// the heap empty.
void varinit(eng_t *e);
