// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include "benches.h"
#include "countalloc.h"
#include "formulas.h"

#ifdef CALVIX_MUPARSER
#include <muParser.h>

// A parse error is muparser's exception; the one-shot includes throwing it.
static double mueval(mu::Parser &p, const std::string &text) {
  try {
    p.SetExpr(text);
    return p.Eval();
  } catch (mu::Parser::exception_type &) {
    return 0.0;
  }
}

static void bmfresh(benchmark::State &st, const formula *f) {
  long a = alloccount();
  for (auto _ : st) {
    mu::Parser p;
    benchmark::DoNotOptimize(mueval(p, f->text));
  }
  countallocs(&st, a);
}

// SetExpr throws the last parse away, so every Eval parses the text again:
// the one-shot cost without the parser's construction.
static void bmreused(benchmark::State &st, const formula *f) {
  mu::Parser p;
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(mueval(p, f->text));
  countallocs(&st, a);
}

void regmuparser() {
  for (const formula &f : formulas()) {
    benchmark::RegisterBenchmark((f.name + "/mu-fresh").c_str(), bmfresh, &f);
    benchmark::RegisterBenchmark((f.name + "/mu-reused").c_str(), bmreused, &f);
  }
}
#else
void regmuparser() {}
#endif
