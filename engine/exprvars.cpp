// SPDX-License-Identifier: MIT
#include "exprvars.h"

#include <cstring>

// Created names live in a fixed heap of their own and are never released
// before a reset: the table only grows, so a bump allocator is all it
// needs, and evaluating never touches the process's allocator.
static char *varalloc(eng_t *e, size_t n) {
  if (e->heapused > e->heapsize || n > e->heapsize - e->heapused) return nullptr;
  char *p = e->heap + e->heapused;
  e->heapused += n;
  return p;
}

int16_t varmake(eng_t *e, const char *name) {
  uint32_t h = varhash(name);
  int16_t i = varfindh(e, name, h);
  if (i >= 0) return i;
  i = e->nvars;
  if (i >= e->names) return -ERR_NOROOM;
  size_t n = std::strlen(name) + 1;
  char *p = varalloc(e, n);
  if (!p) return -ERR_NOMEM;
  std::memcpy(p, name, n);
  e->vtab[i].val = mkint(0);
  e->vtab[i].name = p;
  e->nvars = static_cast<int16_t>(i + 1);
  e->wrote = true;
  varidxput(e->vidx, e->vmask, h >> e->vshift, i);
  return i;
}

int16_t varnew(eng_t *e, const char *name) {
  int16_t i = varmake(e, name);
  if (i < 0) exprerror(e, static_cast<int16_t>(-i));  // ERR_NOROOM or ERR_NOMEM
  return i;
}

void varinit(eng_t *e) {
  for (int16_t i = 0; i <= e->names; i++) e->vtab[i] = i < 4 ? varconst[i] : var_t{};
  e->nvars = 4;
  varidxinit(e->vidx, e->vmask, e->vshift);
  e->heapused = 0;
  e->gen++;
}
