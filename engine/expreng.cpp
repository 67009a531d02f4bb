// SPDX-License-Identifier: MIT
#include "expreng.h"

#include <new>

#include "exprvars.h"

// The record, then the slots, the index and the heap, each aligned for
// what it holds: a slot's alignment is an index entry's multiple.
static_assert(alignof(var_t) % alignof(int16_t) == 0 && sizeof(var_t) % alignof(int16_t) == 0);
static size_t slotsat() { return (sizeof(eng_t) + alignof(var_t) - 1) / alignof(var_t) * alignof(var_t); }
static size_t idxat(int16_t names) { return slotsat() + (names + size_t{1}) * sizeof(var_t); }
static size_t heapat(int16_t names) { return idxat(names) + engidx(names) * sizeof(int16_t); }

size_t engsize(int16_t names) { return heapat(names) + engheap(names); }

eng_t *engmake(void *mem, int16_t names) {
  char *m = static_cast<char *>(mem);
  eng_t *e = new (m) eng_t(engstatic(reinterpret_cast<var_t *>(m + slotsat()), names,
                                     reinterpret_cast<int16_t *>(m + idxat(names)), m + heapat(names), engheap(names)));
  varinit(e);
  return e;
}

void engreset(eng_t *e) {
  varinit(e);
  e->heapsize = engheap(e->names);
  e->rnd = 1;
}
