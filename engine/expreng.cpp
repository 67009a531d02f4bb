#include "expreng.h"

#include <new>

#include "exprvars.h"

// The record, then the slots, then the heap, each aligned for what it holds.
static size_t slotsat() { return (sizeof(eng_t) + alignof(var_t) - 1) / alignof(var_t) * alignof(var_t); }
static size_t heapat(int16_t names) { return slotsat() + (names + size_t{1}) * sizeof(var_t); }

size_t engsize(int16_t names) { return heapat(names) + engheap(names); }

eng_t *engmake(void *mem, int16_t names) {
  char *m = static_cast<char *>(mem);
  eng_t *e = new (m) eng_t(engstatic(reinterpret_cast<var_t *>(m + slotsat()), names, m + heapat(names), engheap(names)));
  varinit(e);
  return e;
}

void engreset(eng_t *e) {
  varinit(e);
  e->heapsize = engheap(e->names);
  e->rnd = 1;
}
