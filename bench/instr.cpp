// calvix_instr NAME COUNT WHAT: evaluate the bench formula NAME (f1 to f6,
// ref, bad1, bad2, chain10 and the like) or the variable case NAME (var-x
// and the like, varcases.h) COUNT times, WHAT being "EXPRES", "private"
// (calvix_eval on an engine of its own) or, for a formula, "floor". A
// variable case's engine is readied before the loop. bench/instr
// runs it under callgrind twice and takes the difference, so what the
// program does around the loop cancels out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calvix.h"
#include "formulas.h"
#include "varcases.h"

static const formula *byname(const std::string &name, formula &chainf) {
  for (const formula &f : formulas())
    if (f.name == name) return &f;
  if (name.rfind("chain", 0) == 0) {
    chainf = chain(std::atoi(name.c_str() + 5));
    return &chainf;
  }
  return nullptr;
}

static int varloop(const varcase &c, long n, const char *what) {
  volatile int sink = 0;
  calvix_result r;
  if (std::strcmp(what, "EXPRES") == 0) {
    if (c.names || varcaseready(nullptr, c)) return 1;
    for (long i = 0; i < n; i++) sink = sink + static_cast<int>(EXPRES(c.text));
  } else if (std::strcmp(what, "private") == 0) {
    calvix_engine *e = nullptr;
    calvix_options o{c.names};
    if (calvix_new(&o, &e) != 0) return 1;
    if (varcaseready(e, c)) return 1;
    for (long i = 0; i < n; i++) sink = sink + calvix_eval(e, c.text, &r);
    calvix_free(e);
  } else {
    return 2;
  }
  return 0;
}

int main(int argc, char **argv) {
  if (const varcase *c = argc == 4 ? varcasefind(argv[1]) : nullptr) return varloop(*c, std::atol(argv[2]), argv[3]);
  formula chainf;
  const formula *f = argc == 4 ? byname(argv[1], chainf) : nullptr;
  if (!f) {
    std::fprintf(stderr, "usage: calvix_instr NAME COUNT EXPRES|private|floor\n");
    return 2;
  }
  long n = std::atol(argv[2]);
  const char *s = f->text.c_str();
  volatile double sink = 0;
  if (std::strcmp(argv[3], "EXPRES") == 0) {
    for (long i = 0; i < n; i++) sink = sink + EXPRES(s);
  } else if (std::strcmp(argv[3], "private") == 0) {
    calvix_engine *e = nullptr;
    if (calvix_new(nullptr, &e) != 0) return 1;
    calvix_result r;
    for (long i = 0; i < n; i++) sink = sink + calvix_eval(e, s, &r);
    calvix_free(e);
  } else if (std::strcmp(argv[3], "floor") == 0) {
    std::vector<double> v(f->lits.size() + 1);
    for (long i = 0; i < n; i++) sink = sink + floorpass(*f, v.data());
  } else {
    return 2;
  }
  return 0;
}
