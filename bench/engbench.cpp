// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "benches.h"
#include "calvix.h"
#include "countalloc.h"
#include "formulas.h"
#include "varcases.h"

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

// A private engine: the typed result and the error's span, and no lock.
// With shared true the same call on the process-wide engine, which takes
// its lock: the difference between the two is what the lock costs.
static void bmprivate(benchmark::State &st, const formula *f, bool shared) {
  const char *s = f->text.c_str();
  calvix_engine *e = shared ? calvix_shared() : nullptr;
  if (!shared && calvix_new(nullptr, &e) != 0) {
    st.SkipWithError("calvix_new failed");
    return;
  }
  calvix_result r;
  long a = alloccount();
  for (auto _ : st) benchmark::DoNotOptimize(calvix_eval(e, s, &r));
  countallocs(&st, a);
  if (!shared) calvix_free(e);
}

static void bmfloor(benchmark::State &st, const formula *f) {
  std::vector<double> v(f->lits.size() + 1);
  for (auto _ : st) {
    benchmark::DoNotOptimize(floorpass(*f, v.data()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f->text.size()));
}

// Throughput on n threads at once: each evaluates the text PARCALLS times,
// on an engine of its own (shared false) or all on the process-wide one
// through EXPRES. One iteration is the wall time from the start of the
// first thread to the end of the last; the runs are long enough that
// starting the threads is a small part of it.
static void bmparallel(benchmark::State &st, const formula *f, int n, bool shared) {
  const char *s = f->text.c_str();
  std::vector<calvix_engine *> es(n, nullptr);
  if (!shared)
    for (auto &e : es)
      if (calvix_new(nullptr, &e) != 0) {
        st.SkipWithError("calvix_new failed");
        return;
      }
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int i = 0; i < n; i++)
      ts.emplace_back([&, i] {
        calvix_result r;
        for (int k = 0; k < PARCALLS; k++) {
          if (shared) benchmark::DoNotOptimize(EXPRES(s));
          else benchmark::DoNotOptimize(calvix_eval(es[i], s, &r));
        }
      });
    for (auto &t : ts) t.join();
    st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  for (auto e : es) calvix_free(e);
}

// A text reading one variable, on a private engine readied for the case,
// or with shared true through EXPRES on the process-wide one (the cases of
// the default engine only: its table is the process's).
static void bmvar(benchmark::State &st, const varcase *c, bool shared) {
  calvix_engine *e = nullptr;
  calvix_options o{c->names};
  if (!shared && calvix_new(&o, &e) != 0) {
    st.SkipWithError("calvix_new failed");
    return;
  }
  if (varcaseready(e, *c) != 0) {
    st.SkipWithError("the case's names do not fit");
  } else {
    calvix_result r;
    long a = alloccount();
    if (shared)
      for (auto _ : st) benchmark::DoNotOptimize(EXPRES(c->text));
    else
      for (auto _ : st) benchmark::DoNotOptimize(calvix_eval(e, c->text, &r));
    countallocs(&st, a);
  }
  if (!shared) calvix_free(e);
}

// The growth chains live as long as the benchmarks that point at them.
static std::vector<formula> chains;

void regengine() {
  for (const formula &f : formulas()) {
    benchmark::RegisterBenchmark((f.name + "/floor").c_str(), bmfloor, &f);
    benchmark::RegisterBenchmark((f.name + "/EXPRES").c_str(), bmexpres, &f);
    benchmark::RegisterBenchmark((f.name + "/private").c_str(), bmprivate, &f, false);
  }
  benchmark::RegisterBenchmark("f1/shared", bmprivate, &formulas()[0], true);
  chains.reserve(4);
  for (int n : {10, 100, 1000, 10000}) {
    chains.push_back(chain(n));
    chains.back().name = "chain" + std::to_string(n);
    const formula *f = &chains.back();
    benchmark::RegisterBenchmark((f->name + "/floor").c_str(), bmfloor, f);
    benchmark::RegisterBenchmark((f->name + "/EXPRES").c_str(), bmexpres, f);
  }
  for (const varcase *c = varcases; c->name; c++) {
    benchmark::RegisterBenchmark((std::string(c->name) + "/private").c_str(), bmvar, c, false);
    if (!c->names && !c->fillers) benchmark::RegisterBenchmark((std::string(c->name) + "/EXPRES").c_str(), bmvar, c, true);
  }
  const formula *f3 = &formulas()[2];
  for (int n = 1; n <= PARMAX; n++)
    for (bool shared : {false, true})
      benchmark::RegisterBenchmark(("par" + std::to_string(n) + (shared ? "/shared" : "/private")).c_str(),
                                   bmparallel, f3, n, shared)
          ->UseManualTime()
          ->Iterations(1);
}
