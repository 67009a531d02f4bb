#include "exprvars.h"

#include <array>
#include <cstring>

// The table as the process starts; vtab begins as a copy made at compile
// time, and varreset copies it again.
static constexpr std::array<var_t, VARSLOTS> vinit = {{
    {"pi", {'d', {.dval = 3.141592653589793}}},
    {"PI", {'d', {.dval = 3.141592653589793}}},
    {"Pi", {'d', {.dval = 3.141592653589793}}},
    {"e", {'d', {.dval = 2.718281828459045}}},
}};
static std::array<var_t, VARSLOTS> vtab = vinit;

// Created names live in a fixed heap of their own and are never released:
// the table only grows, so a bump allocator is all it needs, and evaluating
// never touches the process's allocator.
static char heap[VARHEAP];
static size_t heapused;
size_t varheap = VARHEAP;

static char *varalloc(size_t n) {
  size_t cap = varheap < sizeof heap ? varheap : sizeof heap;
  if (n > cap - heapused) return nullptr;
  char *p = heap + heapused;
  heapused += n;
  return p;
}

int16_t var(const char *name) {
  int16_t i = 0;
  for (; vtab[i].name; i++)
    if (std::strcmp(vtab[i].name, name) == 0) return i;
  if (i >= VARNAMES) exprerror(13);
  size_t n = std::strlen(name) + 1;
  char *p = varalloc(n);
  if (!p) exprerror(14);
  std::memcpy(p, name, n);
  vtab[i].val = mkint(0);
  vtab[i].name = p;
  return i;
}

void varset(int16_t v, val_t val) { vtab[v].val = val; }

val_t varget(int16_t v) { return vtab[v].val; }

int16_t varcount() {
  int16_t i = 0;
  while (vtab[i].name) i++;
  return i;
}

const char *varname(int16_t v) { return vtab[v].name; }

void varreset() {
  vtab = vinit;
  heapused = 0;
}
