// SPDX-License-Identifier: MIT
#include "varcases.h"

#include <cstdio>
#include <cstring>

// Holds the cases and readies an engine for one; the entry with the null name must stay last,
// since loops over the table stop there.
const varcase varcases[] = {
    {"var-pi", "pi", 0, 0},
    {"var-x", "x", 0, 0},
    {"var4000-pi", "pi", 4096, 4000},
    {"var4000-x", "x", 4096, 4000},
    {nullptr, nullptr, 0, 0},
};

const varcase *varcasefind(const char *name) {
  for (const varcase *c = varcases; c->name; c++)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

int varcaseready(calvix_engine *e, const varcase &c) {
  char name[16];
  // With 4000 fillers the names run from v0 to v3999.
  for (int i = 0; i < c.fillers; i++) {
    std::snprintf(name, sizeof name, "v%d", i);
    if (int rc = calvix_setint(e, name, i)) return rc;
  }
  calvix_result r;
  return calvix_eval(e, c.text, &r);
}
