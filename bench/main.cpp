// SPDX-License-Identifier: MIT
// calvix_bench: every benchmark in one process run, then one table of
// medians and ratios on stdout (the benchmark library's own lines go to
// stderr). --smoke runs each benchmark once, briefly, so CI keeps the
// binary working; its figures mean nothing. Other arguments go to the
// benchmark library (--benchmark_filter=f3 and the like).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benches.h"
#include "progbench.h"
#include "table.h"

int main(int argc, char **argv) {
  // Defaults first, so that flags given on the command line win. Random
  // interleaving spreads each benchmark's repetitions over the whole run,
  // so a noisy moment hits every column alike instead of one.
  std::vector<std::string> args = {argv[0], "--benchmark_repetitions=21", "--benchmark_min_time=0.03",
                                   "--benchmark_enable_random_interleaving=true"};
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      args.push_back("--benchmark_repetitions=1");
      args.push_back("--benchmark_min_time=0.0001");
    } else {
      args.push_back(argv[i]);
    }
  }
  std::vector<char *> av;
  for (auto &a : args) av.push_back(a.data());
  int ac = static_cast<int>(av.size());
  av.push_back(nullptr);
  benchmark::Initialize(&ac, av.data());
  if (benchmark::ReportUnrecognizedArguments(ac, av.data())) return 2;

  regengine();
  regmuparser();
  regmessages();
  regforms();
  regprograms();
  collector table;
  benchmark::RunSpecifiedBenchmarks(&table);
  table.print(stdout);
  printprograms(table, stdout);
  benchmark::Shutdown();
  return 0;
}
