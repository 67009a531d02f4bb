#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benches.h"
#include "calvix.h"
#include "countalloc.h"
#include "exprtst.h"
#include "formulas.h"

void countallocs(void *state, long before) {
  auto &st = *static_cast<benchmark::State *>(state);
  st.counters["allocs"] = benchmark::Counter(static_cast<double>(alloccount() - before),
                                             benchmark::Counter::kAvgIterations);
}

static void bmexpres(benchmark::State &st, const formula *f) {
  const char *s = f->text.c_str();
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(EXPRES(s));
  countallocs(&st, a);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f->text.size()));
}

// The engine without the exports' lock: the difference is the lock's price.
static void bminternal(benchmark::State &st, const formula *f) {
  const char *s = f->text.c_str();
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(expres(s));
  countallocs(&st, a);
}

static void bmfloor(benchmark::State &st, const formula *f) {
  std::vector<double> v(f->lits.size() + 1);
  for (auto _ : st) {
    benchmark::DoNotOptimize(floorpass(*f, v.data()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f->text.size()));
}

// The growth chains live as long as the benchmarks that point at them.
static std::vector<formula> chains;

void regengine() {
  for (const formula &f : formulas()) {
    benchmark::RegisterBenchmark((f.name + "/floor").c_str(), bmfloor, &f);
    benchmark::RegisterBenchmark((f.name + "/EXPRES").c_str(), bmexpres, &f);
  }
  benchmark::RegisterBenchmark("f1/expres", bminternal, &formulas()[0]);
  chains.reserve(4);
  for (int n : {10, 100, 1000, 10000}) {
    chains.push_back(chain(n));
    chains.back().name = "chain" + std::to_string(n);
    const formula *f = &chains.back();
    benchmark::RegisterBenchmark((f->name + "/floor").c_str(), bmfloor, f);
    benchmark::RegisterBenchmark((f->name + "/EXPRES").c_str(), bmexpres, f);
  }
}
